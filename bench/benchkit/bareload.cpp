// The baseline of the page benchmarks: a bare QtWebEngine view (no request layer, no page object, no
// switches) that loads one address and says when loadFinished came.
//
//   bench_bareload <url>
//
// Prints "loaded ok" or "loaded failed" at the page's loadFinished and ends.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <url>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1234, 560);
  view.show();
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
    std::printf("loaded %s\n", ok ? "ok" : "failed");
    std::fflush(stdout);
    QTimer::singleShot(0, &app, [&] { app.exit(ok ? 0 : 1); });
  });
  view.load(QUrl(QString::fromUtf8(argv[1])));
  return app.exec();
}
