// A window program that draws with OpenGL on the display it is given, as the classroom's video tiles do,
// and ends: the leak check at its end is what the test reads. With LUM_LEAK_OF_OUR_OWN set it drops a
// block of its own first, which the check must report.
#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

class DrawingWindow : public QOpenGLWidget, protected QOpenGLFunctions {
 protected:
  void initializeGL() override { initializeOpenGLFunctions(); }
  void paintGL() override {
    glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (drawn_++ == 0) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }

 private:
  int drawn_ = 0;
};

// The only pointer to the block, dropped once it is made.
void* volatile gBlock = nullptr;

// Not inlined, so the block's stack names it.
__attribute__((noinline)) void leakABlockOfOurOwn() {
  gBlock = std::malloc(4096);
  gBlock = nullptr;
  std::printf("dropped a block of 4096 bytes\n");
}

}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  {
    QApplication app(argc, argv);
    DrawingWindow window;
    window.resize(160, 120);
    window.show();
    // A display that never shows the window ends the program too, as a failure.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    result = app.exec();
  }
  if (std::getenv("LUM_LEAK_OF_OUR_OWN")) leakABlockOfOurOwn();
  std::printf("drawn, exit %d\n", result);
  return result;
}
