#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xdialogbases.h"

#include <QList>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QTimer>

class XWriteBehaviorRecord;

// Lets at most one click through per interval, counted from the last click let through. Off until
// switched on; its timer is a child of the owner named "clickThrottleTimer".
class WIDGETKIT_EXPORT XClickThrottle {
 public:
  explicit XClickThrottle(QObject* owner);
  XClickThrottle(const XClickThrottle&) = delete;
  XClickThrottle& operator=(const XClickThrottle&) = delete;

  void setReduceFrequency(bool on, int milliseconds);
  // Whether this click goes through; a click let through while on starts the quiet interval.
  bool pass();

  bool isOn() const { return m_on; }
  int interval() const { return m_interval; }

 private:
  bool m_on = false;
  int m_interval = 1000;
  QTimer m_timer;
};

// An image button on the frameless base widget: the picture of the image name in the normal, "hover",
// "press" and "disable" states, an optional click throttle, and imageClicked() for a left click
// released inside the enabled widget.
class WIDGETKIT_EXPORT XBorderImage : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XBorderImage(const QString& imagePath, QWidget* parent = nullptr);
  ~XBorderImage() override;

  // Sizes the widget by the picture and shows the normal picture.
  void setImagePath(const QString& path);
  QString imagePath() const { return m_imagePath; }
  void setReduceFrequency(bool on, int milliseconds);
  void SetBtnID(int id);

 signals:
  void imageClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Shows the picture of a state: "" (normal), "hover", "press" or "disable".
  void setBackgroundImage(const QString& state);

 private:
  QString m_imagePath;
  XWriteBehaviorRecord* m_recorder = nullptr;
  XClickThrottle m_throttle;
};

// A static picture on the frameless base widget, optionally sized to the picture. It is never moved
// when shown.
class WIDGETKIT_EXPORT XBorderLabel : public XBaseStyleWidget {
  Q_OBJECT

 public:
  XBorderLabel(const QString& imagePath, bool fixSize, QWidget* parent = nullptr);
  explicit XBorderLabel(QWidget* parent = nullptr);
  ~XBorderLabel() override;

  // With fixSize the label takes the picture's size.
  virtual void setImagePath(const QString& path, bool fixSize);
  QString imagePath() const { return m_imagePath; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setBackgroundImage();

  QString m_imagePath;
};

// A push button whose normal, hover, pressed, disabled, checked, checked-hovered and checked-disabled
// looks come from one image name. A state without its own picture borrows one: pressed and hover and
// disabled the normal picture, checked the pressed one, checked-hovered the checked one and
// checked-disabled the disabled one. buttonClicked() follows clicked() through the click throttle.
class WIDGETKIT_EXPORT XImageButton : public QPushButton {
  Q_OBJECT

 public:
  explicit XImageButton(const QString& imageBase, QWidget* parent = nullptr);
  ~XImageButton() override;

  void setImagePath(const QString& imageBase);
  QString imagePath() const { return m_imageBase; }
  void setReduceFrequency(bool on, int milliseconds);
  void setHasHoverImage(bool has) { m_hasHoverImage = has; }
  void setDisableUseNormalImage(bool use) { m_disableUseNormalImage = use; }
  void SetBtnID(int id);

 signals:
  void buttonClicked();

 private slots:
  void clickedSlot();

 private:
  void initConnect();

  QString m_imageBase;
  XWriteBehaviorRecord* m_recorder = nullptr;
  bool m_hasHoverImage = true;
  bool m_disableUseNormalImage = false;
  XClickThrottle m_throttle;
};

// A picture label that keeps its width and takes the height of the picture's aspect ratio each time it
// is shown. The path is a file or resource path used as it is.
class WIDGETKIT_EXPORT XScaleLabel : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XScaleLabel(const QString& imagePath, QWidget* parent = nullptr);
  ~XScaleLabel() override;

  // Takes effect at the next show.
  void setImagePath(const QString& path) { m_imagePath = path; }
  QString imagePath() const { return m_imagePath; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString m_imagePath;
};

// A stack of image buttons, one per page, reporting a click by the page's object name and index.
class WIDGETKIT_EXPORT XStackedButton : public QStackedWidget {
  Q_OBJECT

 public:
  explicit XStackedButton(QWidget* parent = nullptr);
  ~XStackedButton() override;

  // Appends one page per image; names and control ids go to the pages they reach.
  void setButtonImageList(const QStringList& images, const QStringList& names, const QList<int>& ids);
  void setCurrentButton(int index) { setCurrentIndex(index); }
  int currentButton() const { return currentIndex(); }
  void setAllButtonEnabled(bool enabled);

 signals:
  void currentButtonClicked(int nIndex);
  void currentButtonClicked(QString strObjectName);

 private slots:
  void buttonClickedSlot();

 private:
  void initUI() {}
  void initConnect() {}
};
