// renderwidgets <output folder>: renders every widget of the library to PNG files so that a person can
// look at them. Runs on the offscreen platform unless another one is chosen.

#include "renderwidgets.h"

#include "widgetkit/widgetkit.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

using namespace renderwidgets;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: renderwidgets <output folder>\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  g_out = QDir(QString::fromLocal8Bit(argv[1]));
  if (!g_out.mkpath(".")) {
    std::fprintf(stderr, "renderwidgets: cannot create %s\n", argv[1]);
    return 1;
  }
  widgetkit::instance();  // the library's style sheet
  renderShellDialogs();
  renderButtons();
  renderBaseWidgets();
  renderShadows();
  renderLayouts();
  {
    SkinPictures skin;
    renderImageButtons(skin);
    renderClickableLabels();
    renderLabels(skin);
    renderMessageBoxes();
    renderSystemTip();
    renderCornerMarks(skin);
    renderSpinner();
    renderFrameAnimations();
  }
  renderModalDialog();
  renderRoundProgress();
  renderMasks();
  // The toasts name the bundle's own pictures, which resolve under the default settings.
  renderToasts();
  renderPictures();
  std::printf("%d pictures written\n", g_written);
  return 0;
}
