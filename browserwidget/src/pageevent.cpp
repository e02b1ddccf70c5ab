/*
 * Copies a variant map into XCefEvent properties by switching on each value's type.
 */
#include "pageevent.h"

#include "xcefevent.h"

void fillPageEventProperties(XCefEvent& event, const QVariantMap& data) {
  for (auto entry = data.constBegin(); entry != data.constEnd(); ++entry) {
    const std::string key = entry.key().toStdString();
    const QVariant& value = entry.value();
    switch (static_cast<int>(value.type())) {
      case QMetaType::Bool:
        event.setBoolProperty(key, value.toBool());
        break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::QChar:
        event.setIntProperty(key, value.toInt());
        break;
      // Unsigned 64-bit values become double, so those above 2^53 can lose their lowest digits.
      case QMetaType::ULongLong:
      case QMetaType::Double:
        event.setDoubleProperty(key, value.toDouble());
        break;
      case QMetaType::QString:
        event.setStringProperty(key, value.toString().toStdString());
        break;
      default:
        break;
    }
  }
}
