/*
 * Builds an overlay of small controls on a translucent widget, as either the full bar or the small
 * bar. The constructor only registers the picture resources and sets translucency. buildFullBar or
 * buildSmallBar then creates the children and installs one vertical layout: a top row, a stretch,
 * then a bottom row. Each build method installs the widget's layout, and Qt takes that once per
 * widget. Teacher or student is read from the global data at build time. A student's camera and
 * microphone buttons are still created but hidden, so their accessors never return null after a
 * build.
 */
#include "xvediocotrol.h"

#include "xglobaldata.h"
#include "xmeidafactory.h"
#include "xmicrophonebutton.h"
#include "xswitchbutton.h"

#include <widgetkit/xwindowshape.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

// The resources live in this static library: registered from outside every namespace.
static void initControlPictures() {
  Q_INIT_RESOURCE(mediapictures);
}

namespace {

// The bean box, name label and raised hand float over the video as frameless translucent tool windows.
// Where nothing composes the windows, the bean box and the hand show only what they draw; the name label
// is a plate all over, so it stays whole.
void makeFloating(QWidget* widget, bool shapeToDrawing = true) {
  // The tool and frameless flags are added to the widget's existing flags. Qt hides a widget when
  // its window flags change, until it is shown again.
  widget->setWindowFlags(widget->windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
  widget->setAttribute(Qt::WA_TranslucentBackground);
  if (shapeToDrawing) XDrawnShape::follow(widget);
}

}  // namespace

XVedioCotrol::XVedioCotrol(QWidget* parent) : QWidget(parent) {
  initControlPictures();
  // Only the bar's own background is set here. No child exists until a build method runs.
  setAttribute(Qt::WA_TranslucentBackground);
}

XVedioCotrol::~XVedioCotrol() = default;

void XVedioCotrol::makeNameLabel() {
  m_pNameLabel = new QLabel(this);
  m_pNameLabel->setObjectName("m_NameLabel");
  // A fixed 120 x 28 with centred text. The style gives a 40% black plate with faint white text.
  m_pNameLabel->setFixedSize(120, 28);
  m_pNameLabel->setAlignment(Qt::AlignCenter);
  m_pNameLabel->setStyleSheet(
      "background-color:rgba(0,0,0,0.4);font-family:PingFangSC-Regular;font-weight:400;"
      "color:rgba(255, 255, 255, 50);line-height:14px;border-radius:2px;");
  makeFloating(m_pNameLabel, false);
}

void XVedioCotrol::makeCameraButton() {
  m_pCameraButton = new xSwitchButton(this);
  m_pCameraButton->setImageName("camera");
  m_pCameraButton->setObjectName("m_bCamera");
  m_pCameraButton->setFixedSize(28, 28);
}

void XVedioCotrol::makeMicrophoneButton() {
  m_pMicButton = new xMicrophoneButton(this);
  m_pMicButton->setObjectName("m_Microphone");
  m_pMicButton->setFixedSize(28, 28);
}

void XVedioCotrol::buildFullBar() {
  // Read once. It decides which bottom-row buttons are laid out and whether the pen gets a hand
  // cursor.
  const bool teacher = XGlobalData::instance()->isTeacher();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_pBeanBox = new QWidget(this);
  m_pBeanBox->setObjectName("m_BeanBox");
  m_pBeanBox->setFixedSize(56, 20);
  m_pBeanBox->setStyleSheet("background-color: rgba(0, 0, 0, 0.1);");
  // The button and the count sit side by side inside the box with no margins or spacing: 20 + 28 =
  // 48 of the box's 56 pixels.
  m_pBeanButton = new xSwitchButton(m_pBeanBox);
  m_pBeanButton->setImageName("beanBtn");
  m_pBeanButton->setObjectName("m_BeanButton");
  m_pBeanButton->setFixedSize(20, 20);
  // The bean button starts checked, while the pen below starts unchecked.
  m_pBeanButton->setChecked(true);
  m_pBeanCountLabel = new QLabel(m_pBeanBox);
  m_pBeanCountLabel->setFixedSize(28, 20);
  auto* beanLayout = new QHBoxLayout(m_pBeanBox);
  beanLayout->setContentsMargins(0, 0, 0, 0);
  beanLayout->setSpacing(0);
  beanLayout->addWidget(m_pBeanButton);
  beanLayout->addWidget(m_pBeanCountLabel);
  makeFloating(m_pBeanBox);

  makeNameLabel();
  m_pRaiseHandLabel = new QLabel(this);
  m_pRaiseHandLabel->setObjectName("m_RaiseHand");
  m_pRaiseHandLabel->setFixedSize(50, 50);
  m_pRaiseHandLabel->setPixmap(QPixmap(":/raiseHand"));
  m_pRaiseHandLabel->setStyleSheet("QLabel{background:transparent}");
  makeFloating(m_pRaiseHandLabel);

  m_pPenButton = new xSwitchButton(this);
  m_pPenButton->setImageName("pen");
  m_pPenButton->setObjectName("m_AuthPen");
  m_pPenButton->setFixedSize(28, 28);
  m_pPenButton->setChecked(false);
  // Only a student sees the pointing hand over the pen.
  if (!teacher) m_pPenButton->setCursor(Qt::PointingHandCursor);
  makeCameraButton();
  makeMicrophoneButton();

  // Top row: the pen at the left and the bean box at the right. The raised-hand label is added to
  // neither row.
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(m_pPenButton);
  top->addStretch();
  top->addWidget(m_pBeanBox);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(m_pNameLabel);
  // A teacher gets the camera and microphone after the name. A student's buttons exist but stay
  // hidden.
  if (teacher) {
    bottom->addWidget(m_pCameraButton);
    bottom->addWidget(m_pMicButton);
  } else {
    m_pCameraButton->hide();
    m_pMicButton->hide();
  }
  // The stretch between the rows pushes them to the top and bottom edges.
  layout->addLayout(top);
  layout->addStretch();
  layout->addLayout(bottom);
}

void XVedioCotrol::buildSmallBar(XMeidaFactory* media) {
  const bool teacher = XGlobalData::instance()->isTeacher();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  makeCameraButton();
  // The check state comes from the facade's isVideoEnabled(). A facade without an RTC product
  // answers false, so the button starts unchecked.
  m_pCameraButton->setChecked((media ? media : XMeidaFactory::instance())->isVideoEnabled());
  makeMicrophoneButton();
  makeNameLabel();

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  // The small bar makes no pen, bean box or raised hand, so those accessors stay null.
  top->addWidget(m_pMicButton);
  top->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(m_pNameLabel);
  if (teacher)
    bottom->addWidget(m_pCameraButton);
  else
    m_pCameraButton->hide();
  layout->addLayout(top);
  layout->addStretch();
  layout->addLayout(bottom);
}
