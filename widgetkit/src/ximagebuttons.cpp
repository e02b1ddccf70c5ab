/*
 * Builds picture buttons and picture labels whose look comes from style sheets. imagerules turns a
 * base picture path into one picture per state: hover, press, disable and the checked variants.
 * XClickThrottle lets XBorderImage and XImageButton drop clicks that arrive while its single-shot
 * timer runs. XBorderImage swaps its style sheet on each mouse or enabled change and emits
 * imageClicked on a left release inside itself. XImageButton is a QPushButton whose single style
 * sheet covers every state at once. XBorderLabel and XScaleLabel show a fixed picture, and
 * XStackedButton stacks XBorderImage pages and reports clicks by sender name and current index.
 */
#include "widgetkit/ximagebuttons.h"

#include "imagerules.h"
#include "widgetkit/xpushbutton.h"

#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

namespace {

// State names handed to imagerules to find the picture for each state.
const char kHover[] = "hover";
const char kPress[] = "press";
const char kDisable[] = "disable";
const char kCheck[] = "check";
const char kCheckHover[] = "checkhover";
const char kCheckDisable[] = "checkdisable";

// The picture of a state, or the fallback when that picture does not exist.
QString urlOr(const QString& imageBase, const char* state, const QString& fallback) {
  const QString url = imagerules::stateUrl(imageBase, QLatin1String(state));
  // QFile::exists also answers for ":/" resource paths, so bundled pictures can serve as states.
  return QFile::exists(url) ? url : fallback;
}

// %1 normal, %2 hover, %3 pressed, %4 disabled, %5 checked, %6 checked hover, %7 checked disabled,
// matching the order of the arg call in setImagePath.
const QString& imageButtonTemplate() {
  static const QString text = QStringLiteral(
      "QPushButton{border: 0px;border-image: url(\"%1\");background-repeat: repeat;}"
      "QPushButton:hover{border: 0px;border-image: url(\"%2\");background-repeat: repeat;}"
      "QPushButton:pressed{border: 0px;border-image: url(\"%3\");background-repeat: repeat;}"
      "QPushButton:!enabled{border: 0px;border-image: url(\"%4\");background-repeat: repeat;}"
      "QPushButton:checked{border: 0px;border-image: url(\"%5\");background-repeat: repeat;}"
      "QPushButton:checked:hover{border: 0px;border-image: url(\"%6\");background-repeat: repeat;}"
      "QPushButton:checked:!enabled{border: 0px;border-image: url(\"%7\");background-repeat: repeat;}");
  return text;
}

}  // namespace

// ---- click throttle ----

XClickThrottle::XClickThrottle(QObject* owner) {
  // As a child of the owner, the timer lives in the owner's thread.
  m_timer.setParent(owner);
  m_timer.setObjectName(QStringLiteral("clickThrottleTimer"));
}

// The window is measured from the last click that passed. While on is false, pass lets every click
// through and the interval is stored but not used.
void XClickThrottle::setReduceFrequency(bool on, int milliseconds) {
  m_on = on;
  m_interval = milliseconds;
  m_timer.setInterval(milliseconds);
  m_timer.setSingleShot(true);
}

// The first click starts the window and passes. Example: with 500ms, clicks at 0, 200 and 600ms
// give pass, drop, pass.
bool XClickThrottle::pass() {
  if (!m_on) return true;
  if (m_timer.isActive()) return false;
  m_timer.start();
  return true;
}

// ---- image button on the base widget ----

XBorderImage::XBorderImage(const QString& imagePath, QWidget* parent)
    : XBaseStyleWidget(parent), m_imagePath(imagePath), m_throttle(this) {
  setAttribute(Qt::WA_TranslucentBackground);
  // An empty path leaves the widget with no style sheet until setImagePath is called.
  if (!imagePath.isEmpty()) setImagePath(imagePath);
  m_recorder = new XWriteBehaviorRecord();
  m_recorder->bindCtr(this);
}

XBorderImage::~XBorderImage() {
  // The recorder has no parent; it goes with its widget.
  delete m_recorder;
}

void XBorderImage::setImagePath(const QString& path) {
  m_imagePath = path;
  // The widget's size is fixed from the picture, then the normal state is shown.
  imagerules::applyFixedSize(this, path);
  setBackgroundImage(QString());
}

void XBorderImage::setReduceFrequency(bool on, int milliseconds) {
  m_throttle.setReduceFrequency(on, milliseconds);
}

void XBorderImage::SetBtnID(int id) {
  m_recorder->setCtrId(id);
}

void XBorderImage::setBackgroundImage(const QString& state) {
  // An empty state selects the normal picture. The whole style sheet is replaced on every call,
  // tooltip rule included, so any other sheet set on this widget does not survive a state change.
  const QString url = imagerules::shownUrl(m_imagePath, state);
  setStyleSheet(imagerules::borderImageRule("XBorderImage", url, "background-color: rgba(255, 255, 255, 0)") +
                QStringLiteral("QToolTip{color:#044f40;background-color: rgba(255, 255, 255, 0)}"));
  update();
}

void XBorderImage::mousePressEvent(QMouseEvent* event) {
  // Non-left buttons are ignored, so the parent gets them.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  if (isEnabled()) setBackgroundImage(QLatin1String(kPress));
}

void XBorderImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Releasing outside the widget cancels the click: the normal picture comes back and the event
  // goes on to the parent.
  if (!rect().contains(event->pos())) {
    if (isEnabled()) setBackgroundImage(QString());
    event->ignore();
    return;
  }
  event->accept();
  if (!isEnabled()) return;
  // The hover picture is shown because the pointer is still over the widget. A click dropped by
  // the throttle still gets this picture.
  setBackgroundImage(QLatin1String(kHover));
  if (m_throttle.pass()) emit imageClicked();
}

void XBorderImage::enterEvent(QEvent* event) {
  Q_UNUSED(event);
  // While disabled, enter and leave leave the disabled picture in place.
  if (!isEnabled()) return;
  setBackgroundImage(QLatin1String(kHover));
  emit enterSignal();
}

void XBorderImage::leaveEvent(QEvent* event) {
  Q_UNUSED(event);
  if (!isEnabled()) return;
  setBackgroundImage(QString());
  emit leaveSignal();
}

void XBorderImage::changeEvent(QEvent* event) {
  if (event->type() != QEvent::EnabledChange) return;
  // Entering the enabled state shows the normal picture and leaving it shows the disabled one.
  setBackgroundImage(isEnabled() ? QString() : QLatin1String(kDisable));
}

// ---- static picture ----

XBorderLabel::XBorderLabel(const QString& imagePath, bool fixSize, QWidget* parent)
    : XBaseStyleWidget(parent), m_imagePath(imagePath) {
  // fixSize decides whether the label takes the picture's size.
  if (!imagePath.isEmpty()) setImagePath(imagePath, fixSize);
}

XBorderLabel::XBorderLabel(QWidget* parent) : XBaseStyleWidget(parent) {}

XBorderLabel::~XBorderLabel() = default;

void XBorderLabel::setImagePath(const QString& path, bool fixSize) {
  m_imagePath = path;
  if (fixSize) imagerules::applyFixedSize(this, path);
  setBackgroundImage();
}

void XBorderLabel::setBackgroundImage() {
  // Always shows the normal state's picture.
  setStyleSheet(imagerules::borderImageRule("XBorderLabel", imagerules::shownUrl(m_imagePath, QString()),
                                            "background-color: rgba(255, 255, 255, 0);"));
}

void XBorderLabel::showEvent(QShowEvent* event) {
  // Stays where its owner put it: the dialog base would move a window over its parent.
  Q_UNUSED(event);
}

// ---- image push button ----

XImageButton::XImageButton(const QString& imageBase, QWidget* parent)
    : QPushButton(parent), m_imageBase(imageBase), m_throttle(this) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (!imageBase.isEmpty()) setImagePath(imageBase);
  m_recorder = new XWriteBehaviorRecord();
  m_recorder->bindCtr(this);
  // clicked is the raw signal; clickedSlot passes it through the throttle as buttonClicked.
  connect(this, &QPushButton::clicked, this, &XImageButton::clickedSlot);
}

XImageButton::~XImageButton() {
  delete m_recorder;
}

void XImageButton::initConnect() {
  connect(this, &QPushButton::clicked, this, &XImageButton::clickedSlot);
}

void XImageButton::setImagePath(const QString& imageBase) {
  m_imageBase = imageBase;
  imagerules::applyFixedSize(this, imageBase);

  // The other states fall back to a picture that is there; the normal one has nothing behind it.
  const QString normal = imagerules::shownUrl(imageBase, QString());
  // Fallback chains: pressed to normal; checked to pressed; checked hover to checked; hover to
  // normal; disabled to normal; checked disabled to disabled. Example: with only a press picture
  // present, pressed, checked and checked hover all show it.
  const QString pressed = urlOr(imageBase, kPress, normal);
  const QString checked = urlOr(imageBase, kCheck, pressed);
  const QString checkedHover = urlOr(imageBase, kCheckHover, checked);
  const QString hover = urlOr(imageBase, kHover, normal);
  const QString disabled = urlOr(imageBase, kDisable, normal);
  const QString checkedDisabled = urlOr(imageBase, kCheckDisable, disabled);
  // One substitution pass, so that markers inside picture names stay as they are.
  setStyleSheet(imageButtonTemplate().arg(normal, hover, pressed, disabled, checked, checkedHover, checkedDisabled));
}

void XImageButton::setReduceFrequency(bool on, int milliseconds) {
  m_throttle.setReduceFrequency(on, milliseconds);
}

void XImageButton::SetBtnID(int id) {
  m_recorder->setCtrId(id);
}

void XImageButton::clickedSlot() {
  // Connect to buttonClicked for the throttled click and to clicked for every click.
  if (m_throttle.pass()) emit buttonClicked();
}

// ---- aspect-keeping picture ----

XScaleLabel::XScaleLabel(const QString& imagePath, QWidget* parent)
    : XBaseStyleWidget(parent), m_imagePath(imagePath) {}

XScaleLabel::~XScaleLabel() = default;

void XScaleLabel::showEvent(QShowEvent* event) {
  Q_UNUSED(event);
  if (m_imagePath.isEmpty()) return;
  // The picture is read from its path again on every show.
  const QPixmap picture(m_imagePath);
  // A picture that does not load leaves the size alone: it has no aspect ratio to keep.
  if (!picture.isNull()) setFixedSize(picture.size().scaled(width(), width(), Qt::KeepAspectRatio));
  // The style sheet is set even when the picture failed to load.
  setStyleSheet(QStringLiteral(".XScaleLabel{border-image: url(%1)}").arg(m_imagePath));
}

// ---- stack of image buttons ----

XStackedButton::XStackedButton(QWidget* parent) : QStackedWidget(parent) {}

XStackedButton::~XStackedButton() = default;

void XStackedButton::setButtonImageList(const QStringList& images, const QStringList& names, const QList<int>& ids) {
  // Adds one page per picture. names and ids may be shorter than images; later buttons then keep
  // their defaults.
  for (int i = 0; i < images.size(); ++i) {
    auto* button = new XBorderImage(images[i]);
    connect(button, &XBorderImage::imageClicked, this, &XStackedButton::buttonClickedSlot);
    // The stack takes each new button's size, so the last one added decides it.
    resize(button->size());
    if (i < names.size()) button->setObjectName(names[i]);
    if (i < ids.size()) button->SetBtnID(ids[i]);
    addWidget(button);
  }
}

void XStackedButton::setAllButtonEnabled(bool enabled) {
  // Covers every page, not only the one shown.
  for (int i = 0; i < count(); ++i) widget(i)->setEnabled(enabled);
}

void XStackedButton::buttonClickedSlot() {
  // A direct call without a sender gives an empty name.
  const QString name = sender() ? sender()->objectName() : QString();
  // A receiver of the first signal may delete the stack.
  QPointer<XStackedButton> self(this);
  emit currentButtonClicked(name);
  // The second signal carries the index of the page shown now.
  if (self) emit currentButtonClicked(currentIndex());
}
