#include "pageeventdata.h"

#include "platform/outsidejson.h"

// The readers of texts the page hands over; kept apart so that the fuzz target builds them alone.
namespace coursewarepage {

QJsonDocument readPageJson(const QString& text) { return platform::readOutsideJson(text.toUtf8()); }

QString commandDataText(const QString& json) {
  const QJsonValue data = readPageJson(json).object().value("data");
  return data.isString() ? data.toString() : QString();
}

StageEntries readStageEntries(const QVariantList& texts) {
  StageEntries entries;
  for (const QVariant& item : texts) {
    const QString text = item.toString();
    if (text.isEmpty()) continue;
    const QJsonDocument document = readPageJson(text);
    if (document.isNull()) continue;
    const QJsonObject object = document.object();
    entries.objects.append(QVariant(object));
    entries.userIds.append(object.value("userId").toVariant().toLongLong());
  }
  return entries;
}

}  // namespace coursewarepage
