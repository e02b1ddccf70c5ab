/*
 * Blocks a test on Qt event processing until the engine finishes a load or answers a script,
 * giving up after 60 or 30 seconds.
 */
#include "enginehost.h"

#include "cefengine/engineruntime.h"
#include "eventloopwait.h"

#include <QWebEnginePage>

#include <memory>

namespace enginehost {

bool load(QWebEnginePage& page, const QUrl& url) {
  auto finished = std::make_shared<int>(0);  // 0 running, 1 ok, 2 failed
  QMetaObject::Connection connection =
      QObject::connect(&page, &QWebEnginePage::loadFinished, [finished](bool ok) { *finished = ok ? 1 : 2; });
  QWebEnginePage* target = &page;
  cefstandin::AttachEnginePage(target);
  cefstandin::RunOnUiAfterPendingIo([target, url] { target->load(url); });
  lumtest::processEventsUntil([&] { return *finished != 0; }, 60000);
  QObject::disconnect(connection);
  return *finished == 1;
}

QVariant run(QWebEnginePage& page, const QString& script) {
  // Shared pointers keep the storage alive if the answer comes after the wait gives up; a
  // timed-out run returns a default QVariant.
  auto result = std::make_shared<QVariant>();
  auto done = std::make_shared<bool>(false);
  page.runJavaScript(script, [result, done](const QVariant& value) {
    *result = value;
    *done = true;
  });
  lumtest::processEventsUntil([&] { return *done; }, 30000);
  return *result;
}

}  // namespace enginehost
