// Notification texts from the browser library, read as the browser page reads them: the object, the
// load error and file dialog values, a page call's arguments as the bridge gets them, and a script
// error's line for the error page.
#include "errortexts.h"
#include "notificationtext.h"
#include "pagecall.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const QJsonObject object = notificationObject(&text);
  const LoadErrorNotice error = readLoadError(object);
  (void)loadErrorText(error.errorCode, error.errorText);
  (void)readFileDialog(object);
  const QVariant arguments = pagecall::argumentsOf(object);
  (void)pagecall::callArgument(arguments, object.value("callback").toString());
  (void)pagecall::invokeArgument(object.value("method").toString(), arguments);
  (void)scriptErrorText(object.toVariantMap());
  return 0;
}
