#include "platform/outsidejson.h"
#include "xglobaldata.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

// The store's out-of-line record parts live with its registry and file access, which reading a document
// does not use: stand-ins keep this target to the reader.
QString XMediaSdkInfo::defaultAppId() { return QStringLiteral("fuzz-app-id"); }
XConnectMicInfo::XConnectMicInfo() = default;

// Launch documents, read into a store as the classroom reads them: any bytes, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QJsonObject root =
      platform::readOutsideJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size))).object();
  if (root.isEmpty()) return 0;
  XGlobalData store;
  store.readLaunchDocument(root);
  return 0;
}
