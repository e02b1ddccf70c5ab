/*
 * Checks widgetkit's settings object when it is first asked for before any QApplication exists. It
 * must warn once through the Qt message handler, keep its text settings and give zero for
 * screen-based sizes. Once an application is made, the same object applies its style sheet and
 * sees a screen.
 */
#include "widgetkit/widgetkit.h"

#include <QApplication>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList g_messages;

void recordMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtWarningMsg || type == QtFatalMsg) g_messages << text;
}

TEST(BeforeApplication, SettingsWorkAndTheStyleSheetWaitsForTheApplication) {
  // The test only means something in a process where no application has been made yet, so it stops
  // here otherwise.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  qInstallMessageHandler(recordMessage);

  widgetkit* settings = widgetkit::instance();
  ASSERT_NE(settings, nullptr);
  ASSERT_FALSE(g_messages.isEmpty());
  EXPECT_TRUE(g_messages.first().contains("before the QApplication exists")) << g_messages.first().toStdString();

  // The text and arithmetic parts need no application.
  settings->setSkin("young");
  settings->setImageSuffix("png");
  settings->setSearchPrefix("resources");
  settings->setImageMultiple(2);
  settings->setCtrIsScale(true);
  // The prefix, skin, path, state, "@2x" from the multiple and the suffix make up the URL.
  EXPECT_EQ(settings->generateImageUrl("/button_qd", "hover"), "resources:young/button_qd_hover@2x.png");
  EXPECT_EQ(widgetkit::widthByScreen(334), 0.0);
  EXPECT_EQ(widgetkit::heightByScreen(204), 0.0);
  EXPECT_EQ(widgetkit::smallRatioScale(18), 0);
  EXPECT_EQ(widgetkit::ratioScale(10, 10), QSize(0, 0));
  EXPECT_EQ(widgetkit::screenAvailableWidth(), 0);
  EXPECT_EQ(settings->imageWidthByScreen(25), 0);

  // The error is said once, not on every call.
  const int said = g_messages.size();
  widgetkit::instance();
  EXPECT_EQ(g_messages.size(), said);
  // The default handler comes back before the application is made, so its messages are not
  // recorded.
  qInstallMessageHandler(nullptr);

  int argc = 1;
  char name[] = "widgetkit_beforeapp_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // A freshly made application has no style sheet yet; asking for the settings object again
  // applies it.
  EXPECT_TRUE(app.styleSheet().isEmpty());
  EXPECT_EQ(widgetkit::instance(), settings);  // the same settings, kept
  EXPECT_TRUE(app.styleSheet().contains("QPushButton#closeBtn"));
  EXPECT_EQ(settings->skin(), "young");
  EXPECT_GT(widgetkit::screenAvailableWidth(), 0);
}

}  // namespace
