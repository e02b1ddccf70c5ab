/*
 * Builds widget layouts from JSON descriptions, loads style sheets from files and sets button
 * picture rules. buildLayout walks an item list, placing existing descendants of the root found by
 * object name, new plain widgets and nested layouts, and it recurses into nested descriptions. The
 * list of host widgets passed down keeps a widget from being placed inside itself. A widget that
 * already has a layout keeps it. The other helpers read files, fill fixed style sheet templates
 * and centre a size on the primary screen.
 */
#include "widgetkit/lumshellhelper.h"

#include "widgetkit/widgetkit.h"
#include "widgetkit/xflowlayout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace {

QLayout* createLayout(const QString& kind) {
  // An unknown or missing kind gives null, which callers take as nothing to build.
  if (kind == QLatin1String("vertical")) return new QVBoxLayout();
  if (kind == QLatin1String("horizontal")) return new QHBoxLayout();
  if (kind == QLatin1String("flow")) return new XFlowLayout(-1, -1, -1);
  return nullptr;
}

void applyWidgetKeys(QWidget* child, const QJsonObject& item) {
  const int width = item.value(QLatin1String("widgetWidth")).toInt();
  const int height = item.value(QLatin1String("widgetHeight")).toInt();
  // A missing or non-positive size leaves that dimension free; a false isHidden does not show the
  // widget.
  if (width > 0) child->setFixedWidth(width);
  if (height > 0) child->setFixedHeight(height);
  if (item.value(QLatin1String("isHidden")).toBool()) child->setHidden(true);
}

// A nested description, when the item carries one.
QJsonObject nestedNode(const QJsonObject& item) {
  // Only a layoutFormat of data carries a nested layoutInfo; any other item has none.
  if (item.value(QLatin1String("layoutFormat")).toString() != QLatin1String("data")) return QJsonObject();
  return item.value(QLatin1String("layoutInfo")).toObject();
}

using Hosts = std::vector<const QWidget*>;

// The widgets the layout under construction will sit in, innermost last. A widget that is one of them,
// or an ancestor of one, cannot be placed in it: it would become its own ancestor.
bool wouldLoop(const QWidget* candidate, const Hosts& hosts) {
  // Each host is walked up to the top: with hosts root and panel, the candidate is refused if it
  // is root, panel or any ancestor of either.
  for (const QWidget* host : hosts) {
    for (const QWidget* w = host; w; w = w->parentWidget()) {
      if (w == candidate) return true;
    }
  }
  return false;
}

// A widget keeps a layout it has. The described one is then not built at all: building it would already
// take the named widgets out of their layouts, size and hide them, and move them into new widgets.
bool keepsItsLayout(const QWidget* widget) {
  if (!widget->layout()) return false;
  qWarning("LumShellHelper: the widget %s has a layout already; the described one is not built",
           qPrintable(widget->objectName()));
  return true;
}

QLayout* buildLayout(QWidget* root, const Hosts& hosts, const QJsonObject& node);

void installNested(QWidget* root, QWidget* child, const Hosts& hosts, const QJsonObject& item) {
  const QJsonObject nested = nestedNode(item);
  if (nested.isEmpty() || keepsItsLayout(child)) return;
  // The copy adds the child for its own subtree only; later siblings see the hosts as before.
  Hosts inner = hosts;
  inner.push_back(child);
  if (QLayout* layout = buildLayout(root, inner, nested)) child->setLayout(layout);
}

QLayout* buildLayout(QWidget* root, const Hosts& hosts, const QJsonObject& node) {
  QLayout* layout = createLayout(node.value(QLatin1String("layout")).toString());
  if (!layout) return nullptr;
  // Missing margin and spacing read as 0.
  layout->setMargin(node.value(QLatin1String("margin")).toInt());
  layout->setSpacing(node.value(QLatin1String("spacing")).toInt());

  const QJsonArray items = node.value(QLatin1String("itemList")).toArray();
  for (const QJsonValue& value : items) {
    const QJsonObject item = value.toObject();
    const QString type = item.value(QLatin1String("itemType")).toString();
    if (type == QLatin1String("widgetExist")) {
      const QString name = item.value(QLatin1String("objectName")).toString();
      // An unnamed item ends this item list.
      if (name.isEmpty()) break;
      // findChild searches all descendants of the root and takes the first widget with that name;
      // a name found nowhere skips the item.
      QWidget* child = root ? root->findChild<QWidget*>(name) : nullptr;
      if (!child) continue;
      if (wouldLoop(child, hosts)) {
        qWarning("LumShellHelper: %s cannot be placed inside itself; the item is skipped", qPrintable(name));
        continue;
      }
      applyWidgetKeys(child, item);
      layout->addWidget(child);
      installNested(root, child, hosts, item);
    } else if (type == QLatin1String("widgetNew")) {
      // The new widget has no parent yet; it gets one when this layout is installed on a widget.
      auto* child = new QWidget();
      applyWidgetKeys(child, item);
      layout->addWidget(child);
      installNested(root, child, hosts, item);
    } else if (type == QLatin1String("layout")) {
      const QJsonObject nested = nestedNode(item);
      if (nested.isEmpty()) continue;
      // A nested layout adds no widget level, so it shares the current hosts.
      QLayout* inner = buildLayout(root, hosts, nested);
      if (!inner) continue;
      if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        box->addLayout(inner, 0);
      } else {
        // A flow layout places widgets only: the nested layout goes into a plain widget of its own,
        // which then flows as one item.
        auto* holder = new QWidget();
        holder->setLayout(inner);
        layout->addWidget(holder);
      }
    }
  }
  return layout;
}

QString readFile(const QString& path, QIODevice::OpenMode mode, bool* opened = nullptr) {
  QFile file(path);
  const bool ok = file.open(mode);
  if (opened) *opened = ok;
  // A file that does not open reads as empty, and opened tells the caller so.
  return ok ? QString::fromUtf8(file.readAll()) : QString();
}

const QString& multiStateTemplate() {
  // %1 is the button's object name, and %2 to %7 are the normal, hover, pressed, disabled, checked
  // and checked-hover pictures.
  static const QString text = QStringLiteral(
      "QPushButton#%1{border: 0px;border-image: url(\"%2\");background-repeat: repeat;}"
      "QPushButton:hover#%1{border: 0px;border-image: url(%3);background-repeat: repeat;}"
      "QPushButton:pressed#%1{border: 0px;border-image: url(%4);background-repeat: repeat;}"
      "QPushButton:!enabled#%1{border: 0px;border-image: url(%5);background-repeat: repeat;}"
      "QPushButton:checked#%1{border: 0px;border-image: url(%6);background-repeat: repeat;}"
      "QPushButton:checked:hover#%1{border: 0px;border-image: url(%7);background-repeat: repeat;}");
  return text;
}

const QString& helpTemplate() {
  // %1 is the object name, %2 the normal picture and %3 the hover picture.
  static const QString text = QStringLiteral(
      "QPushButton#%1{border: 0px; border-image: url(%2); background-repeat: no-repeat}"
      "QPushButton:hover#%1{border: 0px;  border-image: url(%3); background-repeat: no-repeat}");
  return text;
}

}  // namespace

namespace LumShellHelper {

void loadLayoutFile(QWidget* widget, const QString& path) {
  if (!widget) return;
  bool opened = false;
  const QString text = readFile(path, QIODevice::ReadOnly | QIODevice::Text, &opened);
  // Nothing changes when the file does not open or the widget already has a layout.
  if (!opened || keepsItsLayout(widget)) return;
  const QJsonObject node = widgetkit::getJsonObjectFromString(text);
  if (QLayout* layout = buildLayout(widget, Hosts{widget}, node)) widget->setLayout(layout);
}

QLayout* parseLayoutData(QWidget* widget, const QJsonObject& node) {
  // Unlike loadLayoutFile, this installs nothing and does not check for an existing layout; the
  // caller gets the uninstalled layout, or null.
  return buildLayout(widget, Hosts{widget}, node);
}

void loadCssFile(QWidget* widget, const QString& path) {
  if (!widget) return;
  bool opened = false;
  const QString css = readFile(path, QIODevice::ReadOnly, &opened);
  // An unopened file leaves the widget's style sheet as it was.
  if (opened) widget->setStyleSheet(css);
}

void setAppStyleSheet(QStringList paths) {
  QString css;
  // Files are joined in the given order and an unreadable one adds nothing; if none is read, the
  // application's style sheet becomes empty.
  for (const QString& path : paths) css += readFile(path, QIODevice::ReadOnly);
  qApp->setStyleSheet(css);
}

void setCssType(QWidget* widget, const QString& type, bool focus) {
  if (!widget) return;
  // With focus true, the focus policy stays as it was.
  if (!focus) widget->setFocusPolicy(Qt::NoFocus);
  widget->setProperty("CSS_Type", type);
}

void setButtonMultiStateIconsCss(QPushButton* button, const QString& normal, const QString& hover,
                                 const QString& pressed, const QString& disabled, const QString& checked,
                                 const QString& checkedHover) {
  if (!button) return;
  const QString hoverPicture = hover.isEmpty() ? normal : hover;
  const QString pressedPicture = pressed.isEmpty() ? normal : pressed;
  // Hover and pressed fall back to normal, but checked and checked-hover fall back to the pressed
  // argument as given, so if it is empty they stay empty; disabled has no fallback.
  const QString checkedPicture = checked.isEmpty() ? pressed : checked;
  const QString checkedHoverPicture = checkedHover.isEmpty() ? pressed : checkedHover;
  // One substitution pass, so that markers inside names or paths stay as they are.
  button->setStyleSheet(multiStateTemplate().arg(button->objectName(), normal, hoverPicture, pressedPicture, disabled,
                                                 checkedPicture, checkedHoverPicture));
}

void setHelpMultiStateIconsCss(QPushButton* button, const QString& normal, const QString& hover,
                               const QString& third, const QString& fourth, const QString& fifth,
                               const QString& sixth) {
  Q_UNUSED(third);
  Q_UNUSED(fourth);
  Q_UNUSED(fifth);
  Q_UNUSED(sixth);
  if (!button) return;
  button->setFlat(true);
  // Only the normal and hover pictures are used; the hover one falls back to normal.
  button->setStyleSheet(helpTemplate().arg(button->objectName(), normal, hover.isEmpty() ? normal : hover));
}

QPoint getCenterPos(QSize size) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  // The point is measured from the origin, not from the area's top-left: a 450 x 242 size on a
  // 1920 x 1040 area gives (735, 399).
  return QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

}  // namespace LumShellHelper
