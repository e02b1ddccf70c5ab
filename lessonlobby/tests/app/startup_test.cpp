// The launcher's start-up pieces: the picture scale, the browser switches and the proxy, the warning
// boxes and the box about another launcher, answered in the process.
#include "boxanswerer.h"

#include "lobbypictures.h"
#include "lobbyswitches.h"
#include "messagecapture.h"
#include "testenvironment.h"
#include "xlivestreamapp.h"

#include "comfunction.h"

#include <cefengine/chromiumflags.h>

#include <QFileInfo>
#include <QMovie>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The launcher's bundle and the browser widget's are registered side by side: no name of one is a
// folder of the other, so Qt finds each picture without its "has both data and children" warning.
TEST(LobbyPictures, TheLaunchersPicturesAndTheBrowserWidgetsShareNoName) {
  // The capture runs from here to the end of the test, so messages printed while the pictures are
  // registered reach the check at the end.
  lumtest::MessageCapture capture;
  lobbyInitPictures();
  // ":/loading" must come out as a file that QMovie can play, not as a folder.
  EXPECT_TRUE(QFileInfo(":/loading").isFile());
  EXPECT_TRUE(QMovie(":/loading").isValid());
  EXPECT_TRUE(QMovie(":/lobbyloading/Resources/loading/loading.gif").isValid());
  EXPECT_TRUE(QFileInfo(":/title/Resources/title/title.png").isFile());
  // On failure the whole captured log is printed, one message per line, to show which name
  // clashed.
  EXPECT_FALSE(capture.saw("has both data and children")) << capture.messages().join('\n').toStdString();
}

// The cases sit on both sides of each step: at width 1024, heights 923 and 924 give 1 and 2, and
// 1619 and 1620 give 2 and 3; at width 3000 the step to 2 is at 1643, and at width 6000 the step
// to 3 is at 3008, so the limits move with the width, and a wide 2560x1080 stays at 1 while
// 1280x1024 gets 2.
TEST(LobbyUiScale, TheScreenHeightChoosesTheMultiple) {
  struct Case {
    int width, height, multiple;
  } cases[] = {{1366, 768, 1},  {1920, 1080, 2}, {3840, 2160, 3}, {2560, 1080, 1}, {1280, 1024, 2},
               {1024, 923, 1},  {1024, 924, 2},  {1024, 1619, 2}, {1024, 1620, 3}, {3000, 1642, 1},
               {3000, 1643, 2}, {6000, 3007, 2}, {6000, 3008, 3}};
  for (const Case& c : cases) {
    const XLiveStreamApp::UiScale scale = XLiveStreamApp::uiScaleFor(c.width, c.height);
    EXPECT_EQ(scale.multiple, c.multiple) << c.width << "x" << c.height;
    // The folder follows the multiple: multiple 2 gives "/resources/2rx".
    EXPECT_EQ(scale.folder, QStringLiteral("/resources/%1rx").arg(c.multiple));
  }
}

TEST(LobbySwitches, InOrderWithoutTheUnsafeOnesAndWithTheSwitchFileBesideTheProgram) {
  // With true the list has 26 entries and none of the GPU switches; the call with false below
  // gives 28.
  const auto switches = lessonLobbySwitches("/opt/lobby", true);
  ASSERT_EQ(switches.size(), 26u);
  EXPECT_EQ(switches.front(), std::make_pair(QString("process-dpi-awareness"), QString("PROCESS_DPI_UNAWARE")));
  EXPECT_EQ(switches[1].second, "QCefClient");
  // Keys are compared whole, so both the dashed and the undashed spellings in this list must be
  // missing.
  for (const auto& [key, value] : switches) {
    for (const char* refused : {"--no-sandbox", "disable-web-security", "ignore-certificate-errors", "--remote-debugging-port",
                                "--proxy-server", "--no-proxy-server", "disable-gpu"}) {
      EXPECT_NE(key, refused);
    }
  }
  // The checks below dereference the result, so each key they look up has to be in the list.
  const auto find = [&](const QString& key) {
    return std::find_if(switches.begin(), switches.end(), [&](const auto& s) { return s.first == key; });
  };
  // The value is compared exactly as written, trailing commas included.
  EXPECT_EQ(find("resource-provider")->second,
            R"({"name":"commonJsAndCss","type":"Url","selecter":{"type":"FileType","key":"application/x-javascript|application/javascript|text/css",},"save":true,"md5":true,})");
  EXPECT_EQ(find("cache-path")->second, ComFunction::appDataDir() + "CefCache/LessonLobby");
  EXPECT_EQ(find("log-file")->second, ComFunction::appDataDir() + "logs/LessonLobby_cef.log");
  EXPECT_EQ(find("uncaught-exception-stack-size")->second, "1024");
  // The switch file is always the last entry and sits in the folder passed in,
  // "/opt/lobby/xcef.conf" here.
  EXPECT_EQ(switches.back(), std::make_pair(QString("config-file"), QString("/opt/lobby/xcef.conf")));

  const auto withoutGpu = lessonLobbySwitches("/opt/lobby", false);
  ASSERT_EQ(withoutGpu.size(), 28u);
  // The two extra switches are inserted at indices 14 and 15, not appended, so the config file
  // stays last.
  EXPECT_EQ(withoutGpu[14].first, "disable-gpu");
  EXPECT_EQ(withoutGpu[15].first, "disable-gpu-compositing");
}

// An empty proxy sets only no-proxy-server, and an address sets only proxy-server with that exact
// text; in both cases EngineSwitchArguments returns nothing for the line.
TEST(LobbySwitches, TheProxySettingIsTheRequestLayersAndNeverReachesChromium) {
  struct Case {
    QString proxy;
    bool proxySwitch, noProxySwitch;
  } cases[] = {{"", false, true}, {"10.1.2.3:3128", true, false}};
  for (const Case& c : cases) {
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    applyLobbyProxy(c.proxy, line);
    EXPECT_EQ(line->HasSwitch("proxy-server"), c.proxySwitch) << qPrintable(c.proxy);
    EXPECT_EQ(line->HasSwitch("no-proxy-server"), c.noProxySwitch) << qPrintable(c.proxy);
    if (c.proxySwitch) {
      EXPECT_EQ(line->GetSwitchValue("proxy-server").ToString(), c.proxy.toStdString());
    }
    EXPECT_TRUE(cefstandin::EngineSwitchArguments(*line).empty());
  }
}

TEST(LobbyStartupBoxes, DiskAndMemoryWarningsAtTheirLimits) {
  const QString disk = QString::fromUtf8(
      "检测到您的硬盘储存空间不足，继续使用可能严重影响您的使用体验。强烈建议您清理储存空间并预留2G以上后使用");
  const QString memory = QString::fromUtf8("当前系统可用内存不足，可能导致上课程序崩溃、卡顿，建议关闭其他程序后再继续使用");
  struct Case {
    qint64 diskMB;
    double memoryMB;
    QStringList texts;
    QStringList logged;
  } cases[] = {{2048, 1000.0, {}, {}},
               {2047, 1000.0, {disk}, {"DiskFreeSpace less 2G"}},
               {2048, 999.9, {memory}, {"memory can use less 1G"}},
               {0, 10.0, {disk, memory}, {"DiskFreeSpace less 2G", "memory can use less 1G"}}};
  for (const Case& c : cases) {
    // A new answerer and a new log for each case keep the boxes and messages of one case out of
    // the next.
    BoxAnswerer answerer;
    lumtest::MessageCapture log;
    // The return value is the number of boxes shown, zero when nothing is short.
    EXPECT_EQ(XLiveStreamApp::warnMachineShortages(c.diskMB, c.memoryMB), c.texts.size());
    ASSERT_EQ(answerer.boxes.size(), c.texts.size()) << c.diskMB;
    for (int i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(answerer.boxes[i].text, c.texts[i]);
      EXPECT_EQ(answerer.boxes[i].title, QString::fromUtf8("提示"));
      EXPECT_EQ(answerer.boxes[i].icon, QMessageBox::Critical);
      EXPECT_EQ(answerer.boxes[i].buttons, QStringList{QString::fromUtf8("我知道了")});
    }
    for (const QString& line : c.logged) EXPECT_TRUE(log.saw(line)) << qPrintable(line);
    if (c.logged.isEmpty()) {
      // With no warning logged, no message contains "less", which covers both log texts.
      EXPECT_FALSE(log.saw("less"));
    }
  }
}

TEST(LobbyStartupBoxes, TheGraphicsBoxAndTheReopenQuestion) {
  {
    BoxAnswerer answerer;
    // Shown with a single button and the critical icon; the answerer closes it so the call
    // returns.
    XLiveStreamApp::showGraphicsBox();
    ASSERT_EQ(answerer.boxes.size(), 1);
    EXPECT_EQ(answerer.boxes[0].text, QString::fromUtf8("显卡版本过低，严重影响上课效果，请立即升级。"));
    EXPECT_EQ(answerer.boxes[0].buttons, QStringList{QString::fromUtf8("关闭")});
    EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
  }
  for (const auto& [answer, reopen] : {std::make_pair(QString::fromUtf8("取消"), false),
                                        std::make_pair(QString::fromUtf8("重新打开"), true)}) {
    // The answerer presses the given button, and askReopen returns true only for the reopen
    // button.
    BoxAnswerer answerer({answer});
    EXPECT_EQ(XLiveStreamApp::askReopen(), reopen);
    ASSERT_EQ(answerer.boxes.size(), 1);
    // The expected text keeps its trailing spaces, so they must match exactly.
    EXPECT_EQ(answerer.boxes[0].text, QString::fromUtf8("检测到Rakuqi正在运行，是否重新打开?      "));
    EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_TRUE(answerer.boxes[0].buttons.contains(QString::fromUtf8("重新打开")));
    EXPECT_TRUE(answerer.boxes[0].buttons.contains(QString::fromUtf8("取消")));
  }
}

}  // namespace
