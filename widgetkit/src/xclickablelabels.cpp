/*
 * Implements three clickable widgets. XButtonLabel emits click signals on a left-button release
 * inside it, changes cursor and colour on hover, and can swap its text for an animation.
 * XCheckImage toggles a checked state on click, picks its border image by state (normal, hover,
 * checked, disabled) and can show a picture tip above or below itself. XCheckImageGroup lays out
 * XCheckImages in a row or column and keeps only the most recently clicked one checked.
 */
#include "widgetkit/xclickablelabels.h"

#include "imagerules.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xpushbutton.h"
#include "widgetkit/xshadows.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>

namespace {

const char kDisabledTextRule[] = "QLabel{color:#BEC5CC}";
constexpr int kClickableTipGap = 9;

}  // namespace

// ---- text link ----

XButtonLabel::XButtonLabel(QWidget* parent) : QLabel(parent) {
  m_recorder = new XWriteBehaviorRecord();
  m_recorder->bindCtr(this);
}

XButtonLabel::~XButtonLabel() {
  // The animation and the recorder have no parent; they go with the label.
  QMovie* animation = movie();
  // clear() runs first so the label no longer refers to the animation when it is deleted.
  clear();
  delete animation;
  delete m_recorder;
}

void XButtonLabel::setHoverColor(const QColor& color) {
  // The current style sheet becomes the base that the hover and disabled rules are appended to, so
  // it must be set before this call.
  m_hoverColor = color;
  m_normalStyleSheet = styleSheet();
}

void XButtonLabel::setMouseClicked(bool clicked) {
  // Replaces the label's current sheet while m_normalStyleSheet stays untouched. The next enable
  // change, or with a hover colour the next leave, restores that base.
  setStyleSheet(clicked ? QStringLiteral("QLabel{color:rgb( 0, 255, 255 );}") : QStringLiteral("QLabel{color:white;}"));
}

void XButtonLabel::startMovie() {
  if (m_gifPath.isEmpty()) return;
  // A second start replaces the running animation and keeps the text saved by the first.
  QMovie* previous = movie();
  if (!previous) m_savedText = text();
  setAlignment(Qt::AlignCenter);
  auto* animation = new QMovie(m_gifPath);
  setMovie(animation);
  // The old animation is deleted only after setMovie has moved the label to the new one.
  delete previous;
  animation->start();
}

void XButtonLabel::stopMovie() {
  QMovie* animation = movie();
  if (!animation) return;
  animation->stop();
  // setText drops the label's reference to the animation before it goes.
  setText(m_savedText);
  delete animation;
}

void XButtonLabel::SetBtnID(int id) {
  m_recorder->setCtrId(id);
}

void XButtonLabel::mousePressEvent(QMouseEvent* event) {
  // A non-left press is passed on to the parent, while a left press is kept so its release comes
  // back here.
  if (event->button() != Qt::LeftButton) event->ignore();
}

void XButtonLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the label, after dragging away, is not a click.
  if (event->button() != Qt::LeftButton || !rect().contains(event->pos())) {
    event->ignore();
    return;
  }
  event->accept();
  // The release is still accepted, but no signal fires while disabled, or while an animation runs
  // unless m_movieClickable is set.
  if (!isEnabled() || (movie() && !m_movieClickable)) return;
  // A receiver of the first signal may delete the label.
  QPointer<XButtonLabel> self(this);
  emit labelClicked();
  if (self) emit labelClicked(objectName());
}

void XButtonLabel::enterEvent(QEvent* event) {
  Q_UNUSED(event);
  if (!isEnabled()) return;
  // The cursor in effect before hovering is saved here and restored on leave.
  m_savedCursor = cursor();
  if (m_showHand) setCursor(Qt::PointingHandCursor);
  if (m_hoverColor.isValid())
    setStyleSheet(m_normalStyleSheet + QStringLiteral("QLabel{color:%1}").arg(m_hoverColor.name()));
  emit enterSignal();
}

void XButtonLabel::leaveEvent(QEvent* event) {
  Q_UNUSED(event);
  if (!isEnabled()) return;
  setCursor(m_savedCursor);
  if (m_hoverColor.isValid()) setStyleSheet(m_normalStyleSheet);
  emit leaveSignal();
}

void XButtonLabel::changeEvent(QEvent* event) {
  // Disabling appends the grey text rule to the saved base, and enabling restores the base alone.
  if (event->type() == QEvent::EnabledChange)
    setStyleSheet(isEnabled() ? m_normalStyleSheet : m_normalStyleSheet + QLatin1String(kDisabledTextRule));
  // Font, palette and style changes must reach the label, or its text keeps the size of the old font.
  QLabel::changeEvent(event);
}

// ---- check image ----

XCheckImage::XCheckImage(const QString& imagePath, QWidget* parent)
    : XBaseStyleWidget(parent), m_imagePath(imagePath) {
  if (!imagePath.isEmpty()) setImagePath(imagePath);
  // The tip is a parentless tool-tip window, deleted in the destructor, so it can show outside
  // this widget's bounds.
  m_tipPicture = new XBorderLabel();
  m_tipPicture->setObjectName(QStringLiteral("checkImageTipPicture"));
  m_tipPicture->setWindowFlags(m_tipPicture->windowFlags() | Qt::ToolTip);
  m_tipPicture->hide();
}

XCheckImage::~XCheckImage() {
  delete m_tipPicture;
}

void XCheckImage::setImagePath(const QString& path) {
  m_imagePath = path;
  imagerules::applyFixedSize(this, path);
  // An empty state selects the plain image. The states used in this file are check, hover,
  // checkhover, disable and checkdisable.
  setBackgroundImage(QString());
}

void XCheckImage::setImageChecked(bool bChecked) {
  m_checked = bChecked;
  setBackgroundImage(bChecked ? QStringLiteral("check") : QString());
}

void XCheckImage::setToolTipInfo(const QStringList& pictures, Qt::Alignment side) {
  m_tipPictures = pictures;
  m_tipSide = side;
}

void XCheckImage::setTipInfo(const QString& text, Qt::Alignment side) {
  // The tip is created once; later calls change its text and side and bind it again.
  if (!m_textTip) m_textTip = new XToolTip(this);
  m_textTip->setTipInfo(text, side);
  m_textTip->bind(this);
}

void XCheckImage::setBackgroundImage(const QString& state) {
  setStyleSheet(imagerules::borderImageRule("XCheckImage", imagerules::shownUrl(m_imagePath, state),
                                            "background-color: rgba(255, 255, 255, 0);"));
  update();
}

// Index 0 of m_tipPictures is the unchecked picture and index 1 the checked one. If the list has
// fewer pictures than that, no tip is shown.
void XCheckImage::showToolTip(bool checked) {
  const int index = checked ? 1 : 0;
  if (index >= m_tipPictures.size()) return;
  m_tipPicture->setImagePath(m_tipPictures[index], true);
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  const int tipWidth = m_tipPicture->width();
  const int tipHeight = m_tipPicture->height();
  QPoint position(0, 0);
  // The tip is centred horizontally on the widget and placed kClickableTipGap (9) pixels above or
  // below it. Any other side leaves it at the screen point (0, 0).
  if (m_tipSide == Qt::AlignTop)
    position = QPoint(origin.x() + width() / 2 - tipWidth / 2, origin.y() - tipHeight - kClickableTipGap);
  else if (m_tipSide == Qt::AlignBottom)
    position = QPoint(origin.x() + width() / 2 - tipWidth / 2, origin.y() + height() + kClickableTipGap);
  m_tipPicture->move(position);
  m_tipPicture->show();
}

void XCheckImage::enterEvent(QEvent* event) {
  Q_UNUSED(event);
  // While lockedChecked() is true, hovering changes nothing: no hover image, no tip and no signal.
  if (!isEnabled() || lockedChecked()) return;
  // m_noHoverImage keeps the resting images while hovering.
  if (m_checked)
    setBackgroundImage(m_noHoverImage ? QStringLiteral("check") : QStringLiteral("checkhover"));
  else
    setBackgroundImage(m_noHoverImage ? QString() : QStringLiteral("hover"));
  showToolTip(m_checked);
  emit enterSignal();
}

void XCheckImage::leaveEvent(QEvent* event) {
  Q_UNUSED(event);
  // The tip goes in every case, also when a click has just locked the image checked.
  m_tipPicture->hide();
  if (!isEnabled() || lockedChecked()) return;
  setBackgroundImage(m_checked ? QStringLiteral("check") : QString());
  emit leaveSignal();
}

void XCheckImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) event->ignore();
}

void XCheckImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // A release outside cancels the click: the resting image comes back and nothing toggles.
  if (!rect().contains(event->pos())) {
    setBackgroundImage(m_checked ? QStringLiteral("check") : QString());
    event->ignore();
    return;
  }
  if (lockedChecked()) return;
  m_checked = !m_checked;
  if (m_checked)
    setBackgroundImage(m_checkNotClick || m_noHoverImage ? QStringLiteral("check") : QStringLiteral("checkhover"));
  else
    setBackgroundImage(m_noHoverImage ? QString() : QStringLiteral("hover"));
  showToolTip(m_checked);
  event->accept();
  if (isEnabled()) emit imageChecked(m_checked);
}

void XCheckImage::changeEvent(QEvent* event) {
  // Only enable changes are handled: a disabled image shows disable, or checkdisable when checked.
  if (event->type() != QEvent::EnabledChange) return;
  if (isEnabled())
    setBackgroundImage(m_checked ? QStringLiteral("check") : QString());
  else
    setBackgroundImage(m_checked ? QStringLiteral("checkdisable") : QStringLiteral("disable"));
}

// ---- check image group ----

XCheckImageGroup::XCheckImageGroup(Qt::Orientation orientation, QWidget* parent)
    : XBaseStyleWidget(parent), m_orientation(orientation) {}

XCheckImageGroup::~XCheckImageGroup() = default;

void XCheckImageGroup::setCheckImageList(const QStringList& images) {
  // The layout is created on the first call and reused, so later calls append more images after
  // the existing ones.
  auto* box = qobject_cast<QBoxLayout*>(layout());
  if (!box) {
    box = m_orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout())
                                          : static_cast<QBoxLayout*>(new QVBoxLayout());
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    setLayout(box);
  }
  for (const QString& name : images) {
    auto* image = new XCheckImage(name, this);
    // Each image's index is its position in m_images when it is added, and the lambda captures it.
    const int index = m_images.size();
    box->addWidget(image);
    m_images.append(image);
    // Any toggle, on or off, makes this image the current one: setCurrentIndex checks it again and
    // unchecks all the others.
    connect(image, &XCheckImage::imageChecked, this, [this, index] { setCurrentIndex(index); });
  }
}

void XCheckImageGroup::setCurrentIndex(int nIndex) {
  m_currentIndex = nIndex;
  // An out-of-range index unchecks every image, but it is still stored and emitted.
  for (int j = 0; j < m_images.size(); ++j) m_images[j]->setImageChecked(j == nIndex);
  emit currentIndexChanged(nIndex);
}
