// Runs the control-id registry in a process of its own, so that a test can look at the "xuiUtil" file
// and the behaviour file after the process has ended. Arguments: control id, behaviour file path (or
// "-"), then "click" to click the button once. Prints the button's accessible description.

#include "widgetkit/widgetkit.h"
#include "widgetkit/xpushbutton.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  const QString behaviourFile = QString::fromLocal8Bit(argv[2]);
  if (behaviourFile != QLatin1String("-")) widgetkit::instance()->setBehaviorFilePath(behaviourFile);
  XPushButton button(nullptr, QString::fromLocal8Bit(argv[1]).toInt());
  button.setObjectName(QStringLiteral("probeButton"));
  button.resize(80, 30);
  button.show();
  if (argc > 3 && QByteArray(argv[3]) == "click") QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 15));
  std::printf("%s\n", button.accessibleDescription().toUtf8().constData());
  return 0;
}
