/*
 * Provides label widgets. XLabel shows a floating tip bubble above or below itself while hovered.
 * XHttpPicLabel fetches one picture over HTTP or HTTPS with a deadline, a byte cap and a pixel
 * cap, then shows it shrunk to fit. XLabelBrowser and XElidedLabel are clickable text labels that
 * share the HoverLook hover behaviour. XLoadGifLabel plays an animation it owns. In XHttpPicLabel
 * only the reply held in m_reply counts: each finished reply is deleted later, but only that one
 * can set the picture, and each failure clears the label and writes a log line with user info and
 * query taken out of the address.
 */
#include "widgetkit/xlabels.h"

#include "clickrules.h"
#include "widgetkit/xdialogbases.h"
#include "widgetkit/xpushbutton.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Gap in pixels between the label and its tip bubble.
constexpr int kLabelTipGap = 6;
// The bubble starts this many pixels left of the label.
constexpr int kTipLeftShift = 12;
constexpr int kMaxRedirects = 5;
// Begins with ';' so it can be appended straight after the saved style.
const char kDisabledColor[] = ";color:#BEC5CC";

QString tipLabelStyle(int px) {
  return QStringLiteral(
             "background: rgba(51,54,64,0.9);border-radius: 4px;font-size: %1px;color: #FFFFFF;font-weight:500;"
             "padding-top:6px;padding-bottom:6px;padding-left:6px;padding-right:6px")
      .arg(px);
}

// An address safe to show in a log line: no user information, no query.
QString loggable(const QUrl& url) {
  // The fragment is removed as well.
  return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool fetchable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // Anything other than a valid http or https address with a host, in any letter case, fails
  // before a request is made.
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// The hover look of the clickable text labels: the hand on the widget that shows the text, the hover
// colour added to the style sheet, and a grey text while disabled.
struct HoverLook {
  // References into the owning widget's members, so a HoverLook built for one event reads and
  // writes that widget's own state.
  QCursor& savedCursor;
  const QColor& hoverColor;
  const QString& savedStyle;
  bool showHand;

  void enter(QWidget* widget, QWidget* cursorTarget) const {
    // The cursor is saved from widget but set on cursorTarget. An invalid hover colour leaves the
    // style sheet untouched.
    savedCursor = widget->cursor();
    if (showHand) cursorTarget->setCursor(Qt::PointingHandCursor);
    if (hoverColor.isValid()) widget->setStyleSheet(savedStyle + QStringLiteral(";color:%1").arg(hoverColor.name()));
  }

  void leave(QWidget* widget, QWidget* cursorTarget) const {
    cursorTarget->setCursor(savedCursor);
    if (hoverColor.isValid()) widget->setStyleSheet(savedStyle);
  }

  void enabledChanged(QWidget* widget) const {
    // Switches between the style captured by setHoverColor and that style plus the grey text
    // colour.
    widget->setStyleSheet(widget->isEnabled() ? savedStyle : savedStyle + QLatin1String(kDisabledColor));
  }
};

}  // namespace

// ---- label with a hover tip ----

XLabel::XLabel(QWidget* parent) : QLabel(parent) {
  initUI();
  initConnect();
}

XLabel::~XLabel() {
  // The bubble has no parent, so it is deleted here.
  delete m_tipWindow;
}

void XLabel::initUI() {
  m_tipWindow = new XBaseStyleWidget();
  m_tipWindow->setObjectName(QStringLiteral("labelTipWindow"));
  // The ToolTip flag makes the bubble a frameless window above other windows.
  m_tipWindow->setWindowFlags(m_tipWindow->windowFlags() | Qt::ToolTip);
  auto* layout = new QVBoxLayout(m_tipWindow);
  layout->setMargin(0);
  m_tipLabel = new QLabel(m_tipWindow);
  m_tipLabel->setObjectName(QStringLiteral("labelTipText"));
  layout->addWidget(m_tipLabel);
  // Default font size 12px.
  setTipFontSize(12);
}

QWidget* XLabel::tipWindow() const {
  return m_tipWindow;
}

void XLabel::setTipFontSize(int px) {
  m_tipLabel->setStyleSheet(tipLabelStyle(px));
}

// A side other than AlignTop or AlignBottom leaves the bubble at screen position (0, 0).
void XLabel::setTipInfo(const QString& text, Qt::Alignment side) {
  m_tipLabel->setText(text);
  m_side = side;
  m_tipEnabled = true;
}

void XLabel::enterEvent(QEvent* event) {
  QLabel::enterEvent(event);
  if (!m_tipEnabled) return;
  // The bubble's height follows its text and font, which may have changed since it was last shown.
  m_tipWindow->adjustSize();
  // Example: label at global (100, 50), height 20, bubble height 30. AlignTop places the bubble at
  // (88, 14), AlignBottom at (88, 76).
  const QPoint p = mapToGlobal(QPoint(0, 0));
  QPoint position(0, 0);
  if (m_side == Qt::AlignTop)
    position = QPoint(p.x() - kTipLeftShift, p.y() - m_tipWindow->height() - kLabelTipGap);
  else if (m_side == Qt::AlignBottom)
    position = QPoint(p.x() - kTipLeftShift, p.y() + height() + kLabelTipGap);
  m_tipWindow->move(position);
  m_tipWindow->show();
}

void XLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  if (m_tipEnabled) m_tipWindow->hide();
}

void XLabel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  // Makes the bubble's window and its size before the first hover.
  m_tipWindow->show();
  m_tipWindow->hide();
}

// ---- picture over HTTP ----

XHttpPicLabel::XHttpPicLabel(QWidget* parent) : QLabel(parent) {
  // Every request goes through this manager, so finished reports every reply, including outdated
  // ones.
  m_manager = new QNetworkAccessManager(this);
  connect(m_manager, &QNetworkAccessManager::finished, this, &XHttpPicLabel::replyFinished);
  setAlignment(Qt::AlignCenter);
  m_deadline.setParent(this);
  m_deadline.setObjectName(QStringLiteral("pictureDeadline"));
  m_deadline.setSingleShot(true);
  connect(&m_deadline, &QTimer::timeout, this, [this] {
    if (!m_reply) return;
    qWarning().noquote() << "[widgetkit] httppiclabel: no picture within" << m_timeoutMs << "ms from"
                         << loggable(m_reply->url());
    // abort makes the reply finish with an error, so replyFinished then clears the label.
    m_reply->abort();
  });
}

XHttpPicLabel::~XHttpPicLabel() {
  // Nothing may reach the label while it goes; the manager takes its downloads with it.
  m_manager->disconnect(this);
  if (m_reply) m_reply->disconnect(this);
}

void XHttpPicLabel::setDefaultPic(const QString& path) {
  // A later failure also removes this picture, because fail calls clear().
  setPixmap(QPixmap(path));
}

void XHttpPicLabel::setPicUrl(const QString& address) {
  m_deadline.stop();
  if (QNetworkReply* previous = m_reply) {
    // Only the latest address counts.
    m_reply = nullptr;
    // m_reply is cleared first, so when this reply finishes replyFinished treats it as outdated
    // and only deletes it.
    previous->abort();
  }
  const QUrl url(address);
  // A refused address also clears whatever picture was shown.
  if (!fetchable(url)) {
    fail(QStringLiteral("only http and https addresses are fetched, not ") + loggable(url));
    return;
  }
  QNetworkRequest request(url);
  // Redirects may not lead to a less secure scheme, such as from https to http, and at most
  // kMaxRedirects are followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  m_reply = m_manager->get(request);
  connect(m_reply, &QNetworkReply::downloadProgress, this, &XHttpPicLabel::onDownloadProgress);
  // The deadline covers the whole fetch, redirects included.
  m_deadline.start(m_timeoutMs);
}

void XHttpPicLabel::onDownloadProgress(qint64 received, qint64 total) {
  // Progress from outdated replies is ignored.
  if (!m_reply || sender() != m_reply) return;
  // total is -1 while the size is unknown, so then only the bytes received count. Disconnecting
  // first stops the abort's remaining progress from logging again.
  if (received > kMaxPictureBytes || total > kMaxPictureBytes) {
    disconnect(m_reply, &QNetworkReply::downloadProgress, this, &XHttpPicLabel::onDownloadProgress);
    qWarning().noquote() << "[widgetkit] httppiclabel: picture over" << kMaxPictureBytes << "bytes from"
                         << loggable(m_reply->url());
    m_reply->abort();
  }
}

void XHttpPicLabel::replyFinished(QNetworkReply* reply) {
  // Every reply is deleted later, including outdated ones.
  reply->deleteLater();
  if (reply != m_reply) return;  // cancelled by a later address
  m_reply = nullptr;
  m_deadline.stop();

  if (reply->error() != QNetworkReply::NoError) {
    fail(reply->errorString());
    return;
  }
  // A missing status attribute converts to 0 and fails here.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status < 200 || status > 299) {
    fail(QStringLiteral("status %1 from %2").arg(status).arg(loggable(reply->url())));
    return;
  }
  // At most one byte past the cap is read, enough to tell that a body is too large. Example: a cap
  // of 1000 and a 1001-byte body fails.
  QByteArray body = reply->read(kMaxPictureBytes + 1);
  if (body.size() > kMaxPictureBytes) {
    fail(QStringLiteral("picture too large from ") + loggable(reply->url()));
    return;
  }
  QBuffer buffer(&body);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size is read from the header before decoding. An unknown size skips this check, and the
  // qint64 product avoids int overflow.
  const QSize declared = reader.size();
  if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxPicturePixels) {
    fail(QStringLiteral("picture of %1 x %2 pixels refused").arg(declared.width()).arg(declared.height()));
    return;
  }
  const QImage image = reader.read();
  if (image.isNull()) {
    fail(QStringLiteral("no picture in the answer from ") + loggable(reply->url()));
    return;
  }
  const QPixmap picture = QPixmap::fromImage(image);
  setPixmap(picture.scaled(fittedSize(picture.size(), size()), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void XHttpPicLabel::fail(const QString& why) {
  qWarning().noquote() << "[widgetkit] httppiclabel:" << why;
  clear();
}

QSize XHttpPicLabel::fittedSize(const QSize& pictureSize, const QSize& labelSize) {
  // An empty picture or label gives 0x0.
  if (pictureSize.isEmpty() || labelSize.isEmpty()) return QSize(0, 0);
  const double pw = pictureSize.width(), ph = pictureSize.height();
  const double w = labelSize.width(), h = labelSize.height();
  const double rw = pw / w, rh = ph / h;
  // The picture shrinks by its larger ratio and is never enlarged. Example: 400x200 in 100x100
  // gives rw 4 and rh 2, so 100x50; 100x400 gives 25x100; 50x30 stays 50x30.
  if (rw >= rh && rw >= 1) return QSize(int(w), int(ph / rw));
  if (rh >= rw && rh >= 1) return QSize(int(pw / rh), int(h));
  return pictureSize;
}

// ---- rich-text label ----

XLabelBrowser::XLabelBrowser(bool autoHeight, QWidget* parent) : QTextBrowser(parent), m_autoHeight(autoHeight) {
  // Links are not followed; a click surfaces as labelClicked.
  setOpenLinks(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  // With autoHeight, the height follows the content whenever the text changes.
  connect(document(), &QTextDocument::contentsChanged, this, &XLabelBrowser::resetHeight);
  setReadOnly(true);
  setTextInteractionFlags(Qt::NoTextInteraction);
  m_recorder = new XWriteBehaviorRecord();
  m_recorder->bindCtr(this);
}

XLabelBrowser::~XLabelBrowser() {
  delete m_recorder;
}

void XLabelBrowser::setHoverColor(const QColor& color) {
  m_hoverColor = color;
  m_savedStyle = styleSheet();
}

void XLabelBrowser::resetHeight() {
  // The document height is rounded down to whole pixels.
  if (m_autoHeight) setFixedHeight(int(document()->size().height()));
}

void XLabelBrowser::SetBtnID(int id) {
  m_recorder->setCtrId(id);
}

bool XLabelBrowser::event(QEvent* event) {
  // Also recalculated on show and on resize, because the wrapping width changes the document
  // height.
  if (event->type() == QEvent::Show) resetHeight();
  return QTextBrowser::event(event);
}

void XLabelBrowser::resizeEvent(QResizeEvent* event) {
  resetHeight();
  QTextBrowser::resizeEvent(event);
}

void XLabelBrowser::mousePressEvent(QMouseEvent* event) {
  clickrules::acceptLeftPress(event);
}

void XLabelBrowser::mouseReleaseEvent(QMouseEvent* event) {
  if (clickrules::isClickRelease(this, event) && isEnabled()) emit labelClicked();
}

void XLabelBrowser::enterEvent(QEvent* event) {
  Q_UNUSED(event);
  if (!isEnabled()) return;
  // The hand is set on the viewport, which covers the text area.
  HoverLook{m_savedCursor, m_hoverColor, m_savedStyle, m_showHand}.enter(this, viewport());
  emit enterSignal();
}

void XLabelBrowser::leaveEvent(QEvent* event) {
  Q_UNUSED(event);
  if (!isEnabled()) return;
  HoverLook{m_savedCursor, m_hoverColor, m_savedStyle, m_showHand}.leave(this, viewport());
  emit leaveSignal();
}

void XLabelBrowser::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange)
    HoverLook{m_savedCursor, m_hoverColor, m_savedStyle, m_showHand}.enabledChanged(this);
  QTextBrowser::changeEvent(event);
}

// ---- animated picture ----

XLoadGifLabel::XLoadGifLabel(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
}

XLoadGifLabel::~XLoadGifLabel() = default;

void XLoadGifLabel::setGifPath(const QString& path) {
  QMovie* previous = movie();
  // The label owns its animation; the one it replaces goes.
  setMovie(new QMovie(path, QByteArray(), this));
  // Deleted only after setMovie, so the label never holds a deleted animation. The new one does
  // not start until startMovie is called.
  delete previous;
}

void XLoadGifLabel::setSpeed(int percent) {
  // Each of these does nothing when no animation has been set.
  if (QMovie* animation = movie()) animation->setSpeed(percent);
}

void XLoadGifLabel::startMovie() {
  if (QMovie* animation = movie()) animation->start();
}

void XLoadGifLabel::stopMovie() {
  if (QMovie* animation = movie()) animation->stop();
}

// ---- elided text ----

XElidedLabel::XElidedLabel(const QString& text, QWidget* parent) : QFrame(parent), m_text(text) {
  // Widens to fill the room it is given.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_recorder = new XWriteBehaviorRecord();
  m_recorder->bindCtr(this);
}

XElidedLabel::~XElidedLabel() {
  delete m_recorder;
}

void XElidedLabel::setText(const QString& text) {
  m_text = text;
  // The elided state is worked out again on the next paint.
  update();
}

void XElidedLabel::setHoverColor(const QColor& color) {
  m_hoverColor = color;
  m_savedStyle = styleSheet();
}

void XElidedLabel::SetBtnID(int id) {
  m_recorder->setCtrId(id);
}

void XElidedLabel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QFontMetrics metrics = painter.fontMetrics();
  const int lineSpacing = metrics.lineSpacing();
  int y = 0;
  bool didElide = false;

  QTextLayout layout(m_text, painter.font());
  layout.beginLayout();
  // Lines are laid out at the full width. A line is drawn as is only if one more line still fits
  // below it.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width());
    const int nextY = y + lineSpacing;
    if (height() >= nextY + lineSpacing) {
      line.draw(&painter, QPoint(0, y));
      y = nextY;
      continue;
    }
    // The last line that fits takes the rest of the text, cut in the middle.
    const QString rest = m_text.mid(line.textStart());
    // Example: lineSpacing 20 and height 50 draw the first line whole and put the rest, elided, at
    // y 20. A height of 30 puts the whole text, elided, on one line.
    painter.drawText(QPoint(0, y + metrics.ascent()), metrics.elidedText(rest, Qt::ElideMiddle, width()));
    // Counts as elided only if the text needed another line after this one.
    didElide = layout.createLine().isValid();
    break;
  }
  layout.endLayout();

  // Emitted only when the state changes, and only from a repaint.
  if (didElide != m_elided) {
    m_elided = didElide;
    emit elisionChanged(didElide);
  }
}

void XElidedLabel::mousePressEvent(QMouseEvent* event) {
  clickrules::acceptLeftPress(event);
}

void XElidedLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (clickrules::isClickRelease(this, event) && isEnabled()) emit labelClicked();
}

void XElidedLabel::enterEvent(QEvent* event) {
  Q_UNUSED(event);
  if (!isEnabled()) return;
  // The hand and the saved cursor both apply to the label itself.
  HoverLook{m_savedCursor, m_hoverColor, m_savedStyle, m_showHand}.enter(this, this);
  emit enterSignal();
}

void XElidedLabel::leaveEvent(QEvent* event) {
  Q_UNUSED(event);
  if (!isEnabled()) return;
  HoverLook{m_savedCursor, m_hoverColor, m_savedStyle, m_showHand}.leave(this, this);
  emit leaveSignal();
}

void XElidedLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange)
    HoverLook{m_savedCursor, m_hoverColor, m_savedStyle, m_showHand}.enabledChanged(this);
  QFrame::changeEvent(event);
}
