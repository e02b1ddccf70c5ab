// The baseline of the page benchmarks: a bare QtWebEngine view (no request layer, no page object, no
// switches) that loads one address and says when loadFinished came.
//
//   bench_bareload <url> [--stay]
//
// Prints "loaded ok" or "loaded failed" at the page's loadFinished and ends, or with --stay keeps running
// (for its size to be read) until it is ended.
#include "platform/startmarks.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[]) {
  platform::markStart("main");
  const bool stay = argc == 3 && QByteArray(argv[2]) == "--stay";
  if (argc != 2 && !stay) {
    std::fprintf(stderr, "usage: %s <url> [--stay]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  platform::markStart("qt-application");
  QWebEngineView view;
  view.resize(1234, 560);
  view.show();
  QObject::connect(&view, &QWebEngineView::loadStarted, [] { platform::markStart("engine-load-started"); });
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
    platform::markStart("engine-load-finished");
    std::printf("loaded %s\n", ok ? "ok" : "failed");
    std::fflush(stdout);
    if (!stay) QTimer::singleShot(0, &app, [&] { app.exit(ok ? 0 : 1); });
  });
  platform::markStart("view-shown");
  view.load(QUrl(QString::fromUtf8(argv[1])));
  return app.exec();
}
