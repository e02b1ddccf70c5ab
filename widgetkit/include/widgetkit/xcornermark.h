#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xdialogbases.h"

#include <QPointer>
#include <QStringList>

class QLabel;
class QPropertyAnimation;
class XWriteBehaviorRecord;

// A small floating badge with a count painted in white on a picture chosen by the count's width (one
// digit, two digits, "99+"). A change of count rolls the old number up and the new one in; a negative
// count hides the badge, and a count of 0 shows for 800 ms before the badge hides. Pictures are file or
// resource paths used as they are.
class WIDGETKIT_EXPORT XCornerMark : public XBaseStyleWidget {
  Q_OBJECT

 public:
  static constexpr int kRollMs = 500;
  static constexpr int kZeroShownMs = 800;

  explicit XCornerMark(QWidget* parent = nullptr);
  ~XCornerMark() override;

  // Exactly three pictures (one digit, two digits, three characters); other lists are ignored.
  void setImageList(const QStringList& images);
  // Sizes the badge by the picture; an empty path is ignored.
  void setImagePath(const QString& path);
  int number() const { return m_number; }
  QString text() const { return m_text; }
  void SetBtnID(int id);

  // "" for a negative count, "99+" above 99, else the count.
  static QString displayText(int number);

 signals:
  void imageClicked();
  void sigResize();
  void sigShow();
  void sigHide();

 public slots:
  void numberChanged(int num);
  void showNumber();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setBackgroundImage(const QString& state);
  void startRoll(const QString& from, const QString& to);

  bool m_drawNumber = false;
  int m_number = -1;
  QString m_text;
  bool m_pending = false;
  int m_pendingNumber = 0;
  QPropertyAnimation* m_roll = nullptr;
  QWidget* m_rollPanel = nullptr;
  QLabel* m_oldLabel = nullptr;
  QLabel* m_newLabel = nullptr;
  QStringList m_imageList;
  QString m_imagePath;
  XWriteBehaviorRecord* m_recorder = nullptr;
};

// A picture card that can carry one corner mark over a corner, shows the picture named by its property
// "toolTipImg" below itself while hovered, and passes count changes (sigChangeNumber) to its mark. The
// card shows and hides with its mark.
class WIDGETKIT_EXPORT XTaskCard : public XBaseStyleWidget {
  Q_OBJECT

 public:
  // The mark overlaps the card's corner by this much in each direction.
  static constexpr int kCornerOverlap = 8;
  // The hover tip sits this far below the card.
  static constexpr int kTipGap = 5;

  explicit XTaskCard(const QString& imagePath, QWidget* parent = nullptr);
  ~XTaskCard() override;

  void setImagePath(const QString& path);
  // Takes the mark (a previous, different one is deleted) and places it over the corner of side.
  void setCornerMask(XCornerMark* mark, Qt::Alignment side);
  XCornerMark* cornerMark() const { return m_mark; }
  Qt::Alignment cornerSide() const { return m_side; }
  void SetBtnID(int id);

 signals:
  void imageClicked();
  void sigChangeNumber(int);

 public slots:
  void updateCornerMark();
  void onShowToolTip();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The mark's top-left corner in screen coordinates (the mark is a window of its own).
  QPoint calcCornerMarkPos(Qt::Alignment side) const;
  void setBackgroundImage(const QString& state);

  Qt::Alignment m_side = Qt::AlignTop | Qt::AlignRight;
  QPointer<XCornerMark> m_mark;
  QString m_imagePath;
  XWriteBehaviorRecord* m_recorder = nullptr;
};
