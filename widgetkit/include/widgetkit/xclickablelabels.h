#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xdialogbases.h"

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>

class XBorderLabel;
class XToolTip;
class XWriteBehaviorRecord;

// A label used as a text link or small button: the pointing hand and an optional text colour while
// hovered, an animated picture in place of its text, user data, and labelClicked() for a left click
// released inside it.
class WIDGETKIT_EXPORT XButtonLabel : public QLabel {
  Q_OBJECT

 public:
  explicit XButtonLabel(QWidget* parent = nullptr);
  ~XButtonLabel() override;

  void setLabelText(const QString& text) { setText(text); }
  void setEnterIsShowHand(bool show) { m_showHand = show; }
  // Also takes the label's current style sheet as its normal one.
  void setHoverColor(const QColor& color);
  void setMouseClicked(bool clicked);
  void setGifPath(const QString& path) { m_gifPath = path; }
  // Whether clicks count while an animation is set.
  void setMovieClickable(bool clickable) { m_movieClickable = clickable; }
  void startMovie();
  void stopMovie();
  bool isMovie() const { return movie() != nullptr; }
  void setUserData(const QVariant& data) { m_userData = data; }
  QVariant userData() const { return m_userData; }
  void setUserdataList(const QList<QMap<QString, QVariant>>& list) { m_userDataList = list; }
  QList<QMap<QString, QVariant>> userdataList() const { return m_userDataList; }
  void SetBtnID(int id);

 signals:
  void labelClicked();
  void labelClicked(QString strObjectName);
  void enterSignal();
  void leaveSignal();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCursor m_savedCursor;
  QVariant m_userData;
  QList<QMap<QString, QVariant>> m_userDataList;
  QColor m_hoverColor;
  QString m_normalStyleSheet;
  QString m_gifPath;
  QString m_savedText;
  bool m_showHand = true;
  bool m_movieClickable = false;
  XWriteBehaviorRecord* m_recorder = nullptr;
};

// A two-state image check box: the pictures of one image name in the normal, "hover", "check",
// "checkhover", "disable" and "checkdisable" states, with an optional picture tip above or below it
// and an optional text tip.
class WIDGETKIT_EXPORT XCheckImage : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XCheckImage(const QString& imagePath, QWidget* parent = nullptr);
  ~XCheckImage() override;

  // Sizes the widget by the picture and shows the normal picture, whatever the checked state.
  void setImagePath(const QString& path);
  QString imagePath() const { return m_imagePath; }
  bool isImageChecked() const { return m_checked; }
  // Once checked, the image ignores clicks and hovering until it is unchecked by code.
  void setCheckNotClick(bool locked) { m_checkNotClick = locked; }
  // Hovering shows the plain state picture instead of the hover pictures.
  void setNoHoverImage(bool none) { m_noHoverImage = none; }
  // Picture 0 is the tip while unchecked, picture 1 while checked; side is Qt::AlignTop or AlignBottom.
  void setToolTipInfo(const QStringList& pictures, Qt::Alignment side);
  void setTipInfo(const QString& text, Qt::Alignment side);
  void setUserData(const QVariant& data) { m_userData = data; }
  QVariant userData() const { return m_userData; }

 public slots:
  // Shows the matching picture; emits nothing.
  void setImageChecked(bool bChecked);

 signals:
  void imageChecked(bool bChecked);
  void enterSignal();
  void leaveSignal();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool lockedChecked() const { return m_checkNotClick && m_checked; }
  void setBackgroundImage(const QString& state);
  void showToolTip(bool checked);

  QString m_imagePath;
  bool m_checked = false;
  QVariant m_userData;
  bool m_checkNotClick = false;
  QStringList m_tipPictures;
  Qt::Alignment m_tipSide;
  XBorderLabel* m_tipPicture = nullptr;
  XToolTip* m_textTip = nullptr;
  bool m_noHoverImage = false;
};

// A row or column of check images of which exactly the current one is checked.
class WIDGETKIT_EXPORT XCheckImageGroup : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XCheckImageGroup(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~XCheckImageGroup() override;

  // Adds one check image per image name, after those already there.
  void setCheckImageList(const QStringList& images);
  int currentIndex() const { return m_currentIndex; }
  QList<XCheckImage*> checkImages() const { return m_images; }

 public slots:
  // Checks the image of index n alone (none for an index out of range) and reports n.
  void setCurrentIndex(int nIndex);

 signals:
  void currentIndexChanged(int nIndex);

 private:
  Qt::Orientation m_orientation;
  QList<XCheckImage*> m_images;
  int m_currentIndex = -1;
};
