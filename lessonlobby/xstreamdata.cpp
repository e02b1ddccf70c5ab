/*
 * Owns the process-wide xStreamData and fills its courseware map from the live-info answer.
 * instance creates the object once, under a double-checked lock, and registers destroy to run at
 * process end; destroy clears the pointer before deleting. setLiveInfo builds its items under the
 * root that setIds last recorded, which is empty before setIds is called.
 */
#include "xstreamdata.h"

#include "comfunction.h"
#include "device/lumlivestreamsettings.h"
#include "logline.h"
#include "processend.h"
#include "platform/outsidejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <mutex>

namespace {

std::atomic<xStreamData*> g_streamData{nullptr};
std::mutex g_streamDataMutex;

}  // namespace

xStreamData* xStreamData::instance() {
  if (xStreamData* existing = g_streamData.load()) return existing;
  std::lock_guard<std::mutex> lock(g_streamDataMutex);
  // Checked again under the lock, so two first callers still create only one object.
  if (!g_streamData.load()) {
    g_streamData.store(new xStreamData());
    lobby::destroyAtProcessEnd(&xStreamData::destroy);
  }
  return g_streamData.load();
}

void xStreamData::destroy() { delete g_streamData.exchange(nullptr); }

xStreamData::xStreamData() : m_apphost(ComFunction::appHost()) {}

xStreamData::~xStreamData() = default;

void xStreamData::setIds(qint64 uid, int liveId) {
  m_uid = uid;
  m_liveId = liveId;
  m_coursewareRoot = ComFunction::coursewareDir();
}

int xStreamData::openDev() const { return LumLiveStreamSettings::instance()->devicePassTest() ? 0 : m_openDev; }

void xStreamData::setLiveInfo(const QString& value) {
  if (value.isEmpty()) {
    LUM_LOG_INFO("xStreamData", "setLiveInfo", __LINE__) << "value.isEmpty() == true";
    return;
  }
  m_liveInfoText = value;
  const QJsonObject downAddress = platform::readOutsideJson(value.toUtf8()).object().value("downAddress").toObject();
  const QJsonArray entries = downAddress.value("courseWare").toArray();
  m_coursewareItems.clear();
  for (const QJsonValue& entry : entries) {
    CourseWareItem item;
    QString why;
    // Refused entries are skipped, and only those that had a URL are logged.
    if (!courseware::itemFromEntry(entry.toObject(), m_coursewareRoot, &item, &why)) {
      if (!courseware::decodedUrl(entry.toObject()).isEmpty()) {
        LUM_LOG_WARNING("xStreamData", "setLiveInfo", __LINE__) << "courseware entry left out:" << why;
      }
      continue;
    }
    // Keyed by URL: of two entries with the same URL, the later one stays.
    m_coursewareItems.insert(item.url, item);
  }
}
