#include "dtshellmaindlg.h"

#include "lobbypictures.h"

#include "ui_lumshellmaindlg.h"

#include <widgetkit/widgetkit.h>

#include <QEvent>
#include <QApplication>
#include <QIcon>
#include <QScreen>

DTShellMainDlg::DTShellMainDlg(QWidget* parent) : DTShellBaseDlg(parent), m_ui(new Ui::lumshellmaindlg) {
  lobbyInitPictures();
  m_ui->setupUi(this);
  setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  styleTitleBar();
  connect(m_ui->closeBtn, &QPushButton::released, this, &DTShellMainDlg::onClose);
  connect(m_ui->minBtn, &QPushButton::released, this, &DTShellMainDlg::onMini);
  m_ui->closeBtn->SetBtnID(0);
  m_ui->minBtn->SetBtnID(1);
}

DTShellMainDlg::~DTShellMainDlg() { delete m_ui; }

void DTShellMainDlg::styleTitleBar() {
  setWindowTitle(QStringLiteral("Rakuqi"));
  setWindowIcon(QIcon(QStringLiteral(":/title/Resources/title/title.png")));
  m_ui->contentWidget->setStyleSheet(QStringLiteral("border-image:url(:/title/Resources/title/bg_2.png);"));
  // Held to the bar itself: a rule without a selector reaches every widget inside, and its width and
  // height would win over the buttons' own sizes.
  m_ui->titleBarWidget->setStyleSheet(
      QStringLiteral("#titleBarWidget{width:34px;height:%1px;background:rgba(0, 129, 228, 1);}")
          .arg(widgetkit::smallRatioScale(40)));
  m_ui->titleLeftTextLabel->setStyleSheet(
      QStringLiteral("background-image: url(:/title/Resources/title/ic_logo.png);"));
  setButtonImages(m_ui->closeBtn, QStringLiteral(":/title/Resources/title/1px/close_normal.png"),
                  QStringLiteral(":/title/Resources/title/1px/close_hover.png"));
  setButtonImages(m_ui->minBtn, QStringLiteral(":/title/Resources/title/1px/narrow_normal.png"),
                  QStringLiteral(":/title/Resources/title/1px/narrow_hover.png"));
}

namespace {

// Qt takes a widget's minimum and maximum size from the rules of its plain state only, so the hover
// rule's width never reaches the layout; the button is widened while the mouse is over it instead.
class HoverWidth : public QObject {
 public:
  HoverWidth(QWidget* button, int normal, int hovered) : QObject(button), m_normal(normal), m_hovered(hovered) {
    button->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Enter) setWidth(button, m_hovered);
    else if (event->type() == QEvent::Leave) setWidth(button, m_normal);
    return false;
  }

 private:
  static void setWidth(QWidget* button, int width) {
    button->setMinimumWidth(width);
    button->setMaximumWidth(width);
  }

  int m_normal;
  int m_hovered;
};

}  // namespace

void DTShellMainDlg::setButtonImages(QPushButton* button, const QString& normalImage, const QString& hoverImage) {
  // The hover rule's last declaration has no valid unit; the button keeps 30 px of height on hover.
  static const QString kRules = QStringLiteral(
      "QPushButton#%1{border: 0px; background-image: url(%2); background-repeat: no-repeat;  max-width: 30px; "
      "max-height: 30px; min-width: 30px; min-height: 30px;}"
      "QPushButton:hover#%1{border: 0px;  background-image: url(%3); background-repeat: no-repeat;  max-width: "
      "34px; max-height: 34px; min-width: 34px; min-height: 34p}");
  // The widget library's application-wide sheet gives its own dialogs' "closeBtn" and "minBtn" a
  // foreground image, which would be drawn over this button's picture.
  static const QString kNoForeground = QStringLiteral("QPushButton#%1{image: none;}");
  button->setFlat(true);
  button->setStyleSheet(kRules.arg(button->objectName(), normalImage, hoverImage.isEmpty() ? normalImage : hoverImage) +
                        kNoForeground.arg(button->objectName()));
  if (!button->findChild<HoverWidth*>(QString(), Qt::FindDirectChildrenOnly)) new HoverWidth(button, 30, 34);
}

void DTShellMainDlg::onClose() { close(); }

void DTShellMainDlg::onMini() { showMinimized(); }

void DTShellMainDlg::setContentWidget(QWidget* widget) {
  if (widget == m_content) return;
  if (m_content) {
    m_content->hide();
    m_ui->contentWidgetLayout->removeWidget(m_content);
  }
  m_content = widget;
  if (widget) {
    widget->setParent(this);
    m_ui->contentWidgetLayout->addWidget(widget);
  }
}
