/*
 * Records left-button clicks on bound widgets by appending a timestamped line to the kit's
 * behaviour file, and gives each XPushButton its own recorder. A recorder is tied to its widget
 * through a named property, so a widget keeps only the first recorder that binds it. setCtrId maps
 * a numeric control id to a generated name kept in a shared table.
 */
#include "widgetkit/xpushbutton.h"

#include "widgetkit/widgetkit.h"
#include "widgetkit/xshadows.h"
#include "bindername.h"
#include "xctrnameregistry.h"

#include <QDateTime>
#include <QFile>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>
#include <QVariant>
#include <QWidget>

namespace {

const char kRecorderProperty[] = "WriteBehaviorRecord";

// A function-local static created on first use, so every recorder in every thread appends under
// the same lock.
QMutex& clickLineMutex() {
  static QMutex mutex;
  return mutex;
}

}  // namespace

XWriteBehaviorRecord::XWriteBehaviorRecord(QObject* parent) : QObject(parent) {}

XWriteBehaviorRecord::~XWriteBehaviorRecord() { bindername::unname(this, kRecorderProperty, m_named); }

void XWriteBehaviorRecord::bindCtr(QWidget* widget) {
  if (!widget) return;
  m_widget = widget;
  // A widget already bound keeps its first recorder; this one only names the widget.
  if (qobject_cast<XWriteBehaviorRecord*>(bindername::namedIn(widget, kRecorderProperty))) return;
  bindername::nameIn(widget, kRecorderProperty, QVariant::fromValue(this), m_named);
  widget->installEventFilter(this);
}

// A name is created once per id and then kept, so two controls with the same id share one name;
// the bound widget's accessible description carries it.
void XWriteBehaviorRecord::setCtrId(int id) {
  m_ctrId = id;
  XCtrNameRegistry::instance();
  QHash<int, QString>& table = controlNameTable();
  if (!table.contains(id)) table.insert(id, XCtrNameRegistry::newName());
  if (m_widget) m_widget->setAccessibleDescription(table.value(id));
}

bool XWriteBehaviorRecord::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A release counts only for the left button inside the widget, so dragging off before
    // releasing writes nothing, and a disabled widget writes nothing either.
    if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->pos())) {
      if (widget->isEnabled()) writeBehaviorRecord(widget);
      event->accept();
    } else {
      event->ignore();
    }
  }
  // The base filter returns false, so the release still reaches the widget and its own click
  // handling.
  return QObject::eventFilter(watched, event);
}

void XWriteBehaviorRecord::writeBehaviorRecord(QWidget* widget) {
  QMutexLocker lock(&clickLineMutex());
  // One substitution pass, so that markers inside a name or object name stay as they are.
  const QString line =
      QStringLiteral("[%1] %2 %3 %4")
          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss zzz")),
               QString::number(m_ctrId), controlNameTable().value(m_ctrId), widget->objectName());
  QFile file(widgetkit::instance()->behaviorFilePath());
  // The file is never created here: without an existing file, or when it cannot be opened for
  // appending, the click goes unrecorded.
  if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  QTextStream stream(&file);
  stream << line << Qt::endl;
  stream.flush();
  file.close();
}

XPushButton::XPushButton(QWidget* parent) : QPushButton(parent) {
  XCtrNameRegistry::instance();
  m_recorder = new XWriteBehaviorRecord();
  m_recorder->bindCtr(this);
}

XPushButton::XPushButton(QWidget* parent, int id) : XPushButton(parent) {
  m_recorder->setCtrId(id);
}

XPushButton::~XPushButton() {
  // The recorder has no parent; it goes with its button.
  delete m_recorder;
}

void XPushButton::SetBtnID(int id) {
  m_recorder->setCtrId(id);
}

void XPushButton::setTipInfo(const QString& text, Qt::Alignment side) {
  if (!m_tip) m_tip = new XToolTip(this);
  m_tip->setTipInfo(text, side);
  m_tip->bind(this);
}
