#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QColor>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class XBaseStyleWidget;
class XWriteBehaviorRecord;

// A label with an optional hover tip: a small dark bubble above or below it while the mouse is over
// it, typically carrying the full text of a label that had to be cut short.
class WIDGETKIT_EXPORT XLabel : public QLabel {
  Q_OBJECT

 public:
  explicit XLabel(QWidget* parent = nullptr);
  ~XLabel() override;

  void setTipFontSize(int px);
  // Switches the tip on with this text, shown above (Qt::AlignTop) or below (Qt::AlignBottom).
  void setTipInfo(const QString& text, Qt::Alignment side);
  // Switches the tip off: hovering neither shows nor hides it any more.
  void tipInvisible() { m_tipEnabled = false; }

  // The tip's window (for placing and looking at it).
  QWidget* tipWindow() const;

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void initUI();
  void initConnect() {}

  XBaseStyleWidget* m_tipWindow = nullptr;
  QLabel* m_tipLabel = nullptr;
  Qt::Alignment m_side;
  bool m_tipEnabled = false;
};

// A label that shows a default picture and replaces it with a picture fetched over HTTP(S), shrunk to
// fit the label. Only http and https addresses are fetched; a refused address, a failed, stalled or
// oversized download, an error status or a body that is no picture leave the label empty. Only the
// latest address counts: a new one cancels the download still running.
class WIDGETKIT_EXPORT XHttpPicLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kDefaultTimeoutMs = 15000;
  // Bodies above this size are not read.
  static constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
  // Pictures of more pixels than this are not decoded.
  static constexpr qint64 kMaxPicturePixels = 40 * 1000 * 1000;

  explicit XHttpPicLabel(QWidget* parent = nullptr);
  ~XHttpPicLabel() override;

  void setPicUrl(const QString& url);
  // Shows the picture file at once.
  void setDefaultPic(const QString& path);
  // The longest a download may take, from request to the last byte.
  void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
  int timeout() const { return m_timeoutMs; }
  // Whether a download is running.
  bool isLoading() const { return m_reply != nullptr; }

  // The size a picture of pictureSize takes in a label of labelSize: shrunk to fit, aspect kept,
  // never enlarged.
  static QSize fittedSize(const QSize& pictureSize, const QSize& labelSize);

 private slots:
  void replyFinished(QNetworkReply* reply);

 private:
  void fail(const QString& why);
  void onDownloadProgress(qint64 received, qint64 total);

  QNetworkAccessManager* m_manager = nullptr;
  QNetworkReply* m_reply = nullptr;
  QTimer m_deadline;
  int m_timeoutMs = kDefaultTimeoutMs;
};

// A read-only rich-text label whose height can follow its document; clickable, with a hover colour and
// the pointing hand.
class WIDGETKIT_EXPORT XLabelBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  explicit XLabelBrowser(bool autoHeight = false, QWidget* parent = nullptr);
  ~XLabelBrowser() override;

  void setAutoHeight(bool on) { m_autoHeight = on; }
  void setEnterIsShowHand(bool show) { m_showHand = show; }
  // Also takes the current style sheet as the one to return to.
  void setHoverColor(const QColor& color);
  void resetHeight();
  void SetBtnID(int id);

 signals:
  void labelClicked();
  void enterSignal();
  void leaveSignal();

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool m_autoHeight;
  QCursor m_savedCursor;
  QColor m_hoverColor;
  QString m_savedStyle;
  bool m_showHand = true;
  XWriteBehaviorRecord* m_recorder = nullptr;
};

// A label that plays an animated picture file.
class WIDGETKIT_EXPORT XLoadGifLabel : public QLabel {
  Q_OBJECT

 public:
  explicit XLoadGifLabel(QWidget* parent = nullptr);
  ~XLoadGifLabel() override;

  // Replaces the animation (the previous one is deleted).
  void setGifPath(const QString& path);
  void setSpeed(int percent);
  void startMovie();
  void stopMovie();
};

// Text painted over as many lines as fit, the last visible line elided in the middle; clickable, with
// a hover colour and the pointing hand, and elisionChanged() when the elision state changes.
class WIDGETKIT_EXPORT XElidedLabel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(bool isElided READ isElided)

 public:
  explicit XElidedLabel(const QString& text, QWidget* parent = nullptr);
  ~XElidedLabel() override;

  void setText(const QString& text);
  const QString& text() const { return m_text; }
  bool isElided() const { return m_elided; }
  void setEnterIsShowHand(bool show) { m_showHand = show; }
  void setHoverColor(const QColor& color);
  void SetBtnID(int id);

 signals:
  void elisionChanged(bool elided);
  void labelClicked();
  void enterSignal();
  void leaveSignal();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool m_elided = false;
  QString m_text;
  QCursor m_savedCursor;
  QColor m_hoverColor;
  QString m_savedStyle;
  bool m_showHand = true;
  XWriteBehaviorRecord* m_recorder = nullptr;
};
