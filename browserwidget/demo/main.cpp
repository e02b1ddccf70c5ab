// browserwidget_demo [--object-name NAME] [--switch KEY=VALUE]... URL
//
// Shows the page in a BrowserWidget whose bridge object (DemoBridge) the page reaches through its script
// object ("QCefClient" unless named otherwise): callMethod('echo', '{...}', callback) answers the
// callback, invokeMethod('setStatus', ...) shows its values below the page, invokeMethod('quitApp') ends
// the program. Every second the page gets the event "tick" with the count {"n"}. Process-wide browser
// switches come from --switch.
#include "browserwidget/browserwidget.h"
#include "demobridge.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Printed on any argument the demo cannot place; main then exits with 2.
void usage() {
  std::fprintf(stderr, "usage: browserwidget_demo [--object-name NAME] [--switch KEY=VALUE]... URL\n");
}

}  // namespace

int main(int argc, char** argv) {
  QString objectName = "QCefClient";
  QString url;
  bool engineChild = false;
  // An engine child gets the engine's own flags, such as "--type=renderer". Detecting it first
  // keeps the demo's parser from rejecting those flags and leaves the switches untouched.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--type=", 0) == 0) engineChild = true;
  }
  if (!engineChild) {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--object-name" && i + 1 < argc) {
        objectName = QString::fromLocal8Bit(argv[++i]);
      } else if (arg == "--switch" && i + 1 < argc) {
        const QString pair = QString::fromLocal8Bit(argv[++i]);
        const int equals = pair.indexOf('=');
        // "--switch KEY" without '=' becomes a flag with an empty value; only the first '='
        // splits, so "a=b=c" sets "a" to "b=c".
        BrowserWidget::globalSetSwitch(equals < 0 ? pair : pair.left(equals),
                                       equals < 0 ? QString() : pair.mid(equals + 1));
      } else if (arg.rfind("--", 0) != 0 && url.isEmpty()) {
        url = QString::fromLocal8Bit(argv[i]);
      } else {
        usage();
        return 2;
      }
    }
    if (url.isEmpty()) {
      usage();
      return 2;
    }
    // Set after the loop, so the last --object-name wins, or "QCefClient" when none is given.
    BrowserWidget::globalSetSwitch("js-object-name", objectName);
  }
  // Called in every process, after the switches are set. A code of 0 or more ends the program with
  // that code before any Qt object exists.
  const int exitCode = BrowserWidget::initCefContext();
  if (exitCode >= 0) return exitCode;

  int result = 0;
  {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("BrowserWidget demo");
    window.resize(960, 640);
    auto* layout = new QVBoxLayout(&window);
    auto* browser = new BrowserWidget(&window);
    layout->addWidget(browser, 1);
    auto* status = new QLabel(&window);
    status->setObjectName("status");
    layout->addWidget(status);
    auto* reload = new QPushButton("Reload", &window);
    layout->addWidget(reload);
    DemoBridge bridge(browser);
    browser->setJsBridge(&bridge);
    QObject::connect(&bridge, &DemoBridge::status, status, &QLabel::setText);
    QObject::connect(reload, &QPushButton::clicked, browser, &BrowserWidget::reload);
    QObject::connect(browser, &BrowserWidget::sigLoadError, status,
                     [status](int code, const QString& message, const QString& failedUrl) {
                       status->setText(QString("load error %1 %2 %3").arg(QString::number(code), message, failedUrl));
                     });
    QObject::connect(browser, &BrowserWidget::sigLoadEnd, status, [status] { status->setText("loaded"); });
    QObject::connect(browser, &BrowserWidget::sigClose, &application, &QApplication::quit);
    QTimer ticks;
    int n = 0;
    // The lambda keeps n by reference, which is safe because the timer stops when it is destroyed
    // in the same scope.
    QObject::connect(&ticks, &QTimer::timeout, browser, [&] { browser->sendJSEvent("tick", {{"n", ++n}}); });
    ticks.start(1000);
    window.show();
    browser->load(url);
    result = application.exec();
    // Counts every slot call the bridge received, quitApp included.
    std::printf("bridge calls: %d\n", bridge.calls());
  }
  BrowserWidget::unInitCefContext();
  return result;
}
