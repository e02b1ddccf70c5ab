/*
 * Checks the control-id registry and the click recorder behind XPushButton. The first three tests
 * copy the probe program into a temporary folder and run it as a separate process, then read the
 * "xuiUtil" INI file beside it and the behaviour file once that process has ended. The other tests
 * drive buttons in this process. The ClickLines fixture points the shared widgetkit instance at a
 * fresh temporary behaviour file and counts the lines starting with '[' that each simulated click
 * adds. kClickLine fixes the expected line shape: a bracketed timestamp, then id, name and object
 * name separated by single spaces.
 */
#include "testenvironment.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/xpushbutton.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// An invented name is expected to be lowercase hex in 8-4-4-4-12 groups inside braces; anchored at
// both ends, so surrounding text fails the match.
const QRegularExpression kBracedId(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
// Filled with arg() as id, escaped name, object name in that order; for example, arg(9), name N
// and arg("okBtn") give a pattern matching a bracketed date, time and three-digit millisecond
// field followed by " 9 N okBtn".
const QString kClickLine = QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\d{3}\\] %1 %2 %3$");

// An unreadable or missing file yields an empty list; empty lines are dropped, so a trailing
// newline adds no entry to the counts.
QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Creates the file empty, or empties an existing one; tests call this before setting a behaviour
// path because the recorder is expected to write only into a file that already exists.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A copy of the probe program in a folder of its own: the registry keeps its file beside the program.
class ProbeFolder {
 public:
  // LD_LIBRARY_PATH names the build directory so the copied program can still load the libraries
  // built there; ExeOwner is added in case the copy lost its execute bit.
  ProbeFolder() {
    const QString bin = QString::fromStdString(lumtest::binaryDir());
    program_ = dir_.filePath("probe");
    EXPECT_TRUE(QFile::copy(bin + "/widgetkit_controlidprobe", program_));
    QFile::setPermissions(program_, QFile::permissions(program_) | QFileDevice::ExeOwner);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("LD_LIBRARY_PATH", bin);
  }

  // Runs the probe; returns what it printed (the button's accessible description).
  QString run(int id, const QString& behaviourFile = "-", bool click = false) {
    // Each call is a fresh process, so a name that repeats across calls can only come from the
    // "xuiUtil" file written by an earlier run; stderr is attached to the exit-code failure, and
    // trimming drops the probe's newline.
    QProcess process;
    process.setProcessEnvironment(env_);
    QStringList args{QString::number(id), behaviourFile};
    if (click) args << "click";
    process.start(program_, args);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  }

  QString path(const QString& name) const { return dir_.filePath(name); }
  // Returns an empty string when the id has no entry under the PushBtn group.
  QString iniName(int id) const {
    QSettings ini(path("xuiUtil"), QSettings::IniFormat);
    return ini.value(QStringLiteral("PushBtn/%1").arg(id)).toString();
  }

 private:
  // Deleting the folder on destruction also removes the copied probe and its INI file, so each
  // test starts without a saved registry.
  QTemporaryDir dir_;
  QString program_;
  QProcessEnvironment env_;
};

// A first run invents a name; later runs must read the saved name back, a different id must get a
// different name, and an earlier id must stay in the file.
TEST(ControlIds, NamesAreInventedOnceAndKeptInTheIniFile) {
  ProbeFolder folder;
  const QString name = folder.run(7);
  EXPECT_TRUE(kBracedId.match(name).hasMatch()) << name.toStdString();
  EXPECT_EQ(folder.iniName(7), name) << "saved at process exit";
  const QStringList ini = readLines(folder.path("xuiUtil"));
  EXPECT_TRUE(ini.contains("[PushBtn]"));

  EXPECT_EQ(folder.run(7), name) << "a second run keeps the name";
  const QString other = folder.run(8);
  EXPECT_NE(other, name);
  EXPECT_EQ(folder.iniName(7), name) << "ids are never removed";
  EXPECT_EQ(folder.iniName(8), other);
}

TEST(ControlIds, HandWrittenNamesAreUsedUnchanged) {
  ProbeFolder folder;
  {
    QFile ini(folder.path("xuiUtil"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Written with CRLF endings and a plain, non-braced name, to show a hand-made file is read and
    // its name is used as is, without being replaced by an invented one.
    ini.write("[PushBtn]\r\n7=closeButton\r\n");
  }
  EXPECT_EQ(folder.run(7), "closeButton");
  EXPECT_EQ(folder.iniName(7), "closeButton");
}

TEST(ControlIds, BehaviourFileGetsTheHeaderAndClickLinesOnlyWhenItExists) {
  ProbeFolder folder;
  const QString missing = folder.path("absent.log");
  // The first run points at a file that does not exist and clicks, and afterwards the file must
  // still be absent.
  folder.run(5, missing, true);
  EXPECT_FALSE(QFile::exists(missing)) << "never created";

  const QString log = folder.path("behaviour.log");
  touch(log);
  // With the file present but empty, the same click must produce exactly the fixed header line
  // followed by one click line.
  const QString name = folder.run(5, log, true);
  const QStringList lines = readLines(log);
  ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], QString::fromUtf8("老师行为打点！"));
  EXPECT_TRUE(QRegularExpression(kClickLine.arg(5).arg(QRegularExpression::escape(name)).arg("probeButton"))
                  .match(lines[1])
                  .hasMatch())
      << lines[1].toStdString();
}

class ClickLines : public ::testing::Test {
 protected:
  // Each test gets its own file inside its own temporary folder, so the click counts here never
  // see lines from another test.
  void SetUp() override {
    log_ = dir_.filePath("clicks.log");
    touch(log_);
    widgetkit::instance()->setBehaviorFilePath(log_);
  }
  // Clearing the path keeps the shared instance from writing into a file whose folder is deleted
  // with the fixture.
  void TearDown() override { widgetkit::instance()->setBehaviorFilePath(QString()); }
  // Only lines starting with '[' are counted, so the header line that opens the file never adds to
  // a count.
  QStringList clickLines() const {
    QStringList lines;
    for (const QString& line : readLines(log_))
      if (line.startsWith('[')) lines << line;
    return lines;
  }

  QTemporaryDir dir_;
  QString log_;
};

// Each case compares the number of click lines before and after its action, so a wrong case shows
// up by its own name.
TEST_F(ClickLines, OnlyLeftClicksReleasedInsideAnEnabledButton) {
  XPushButton button(nullptr, 9);
  button.setObjectName("okBtn");
  button.resize(80, 30);
  button.show();
  const QString name = button.accessibleDescription();
  EXPECT_TRUE(kBracedId.match(name).hasMatch()) << name.toStdString();

  struct Case {
    const char* what;
    std::function<void()> act;
    int lines;
  } cases[] = {
      {"left click inside", [&] { QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 15)); }, 1},
      {"right click", [&] { QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(40, 15)); }, 0},
      {"released outside",
       [&] {
         QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 15));
         QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 15));
       },
       0},
      {"disabled",
       [&] {
         button.setEnabled(false);
         QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 15));
         button.setEnabled(true);
       },
       0},
  };
  // Cases run in order on one button; the disabled case turns the button back on before it
  // returns.
  for (const Case& c : cases) {
    const int before = clickLines().size();
    c.act();
    EXPECT_EQ(clickLines().size() - before, c.lines) << c.what;
  }
  const QStringList lines = clickLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(QRegularExpression(kClickLine.arg(9).arg(QRegularExpression::escape(name)).arg("okBtn")).match(lines[0]).hasMatch())
      << lines[0].toStdString();
}

TEST_F(ClickLines, UnnamedWidgetsAndUnsetIds) {
  XPushButton unnamed(nullptr, 11);
  unnamed.resize(40, 20);
  unnamed.show();
  QTest::mouseClick(&unnamed, Qt::LeftButton, {}, QPoint(5, 5));
  XPushButton noId;
  noId.setObjectName("plain");
  noId.resize(40, 20);
  noId.show();
  QTest::mouseClick(&noId, Qt::LeftButton, {}, QPoint(5, 5));
  const QStringList lines = clickLines();
  ASSERT_EQ(lines.size(), 2);
  // An empty object name leaves the line ending in id, name and a single trailing space.
  EXPECT_TRUE(lines[0].endsWith(" 11 " + unnamed.accessibleDescription() + " ")) << lines[0].toStdString();
  // A button created without an id is expected to write -1 and an empty name, which leaves two
  // spaces before the object name.
  EXPECT_TRUE(lines[1].endsWith("] -1  plain")) << lines[1].toStdString();
}

TEST_F(ClickLines, MarkersInNamesAreNotSubstituted) {
  XPushButton button(nullptr, 12);
  button.setObjectName("a%1b%2");
  button.resize(40, 20);
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  const QStringList lines = clickLines();
  ASSERT_EQ(lines.size(), 1);
  // The object name must appear literally, so %1 and %2 inside it must not be replaced by other
  // fields of the line.
  EXPECT_TRUE(lines[0].endsWith(" a%1b%2")) << lines[0].toStdString();
}

TEST_F(ClickLines, ASecondRecorderOnlyNamesTheWidget) {
  XPushButton button(nullptr, 13);
  button.setObjectName("twice");
  button.resize(40, 20);
  button.show();
  // A second recorder bound to the same button sets the button's accessible description for id 14,
  // but clicks are still expected to be written only by the button's own recorder, with id 13.
  XWriteBehaviorRecord second;
  second.bindCtr(&button);
  second.setCtrId(14);
  const QString name14 = button.accessibleDescription();
  EXPECT_FALSE(name14.isEmpty());
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  const QStringList lines = clickLines();
  ASSERT_EQ(lines.size(), 1) << "the first recorder alone writes";
  EXPECT_TRUE(lines[0].contains("] 13 ")) << lines[0].toStdString();
  EXPECT_FALSE(lines[0].contains(name14));
}

// Deleting a recorder must remove the "WriteBehaviorRecord" property from the widgets it held, so
// another recorder can bind them and write their clicks.
TEST_F(ClickLines, ARecorderThatWentLeavesItsWidgetsToTheNextOne) {
  QPushButton a;
  QPushButton b;
  a.setObjectName("first");
  b.setObjectName("second");
  for (QPushButton* button : {&a, &b}) {
    button->resize(40, 20);
    button->show();
  }
  auto* gone = new XWriteBehaviorRecord;
  gone->bindCtr(&a);
  gone->bindCtr(&b);
  gone->setCtrId(20);
  delete gone;
  EXPECT_FALSE(a.property("WriteBehaviorRecord").isValid());
  EXPECT_FALSE(b.property("WriteBehaviorRecord").isValid());

  // Id 21 is set between the two bindCtr calls, and both lines must carry it, so an id applies to
  // widgets bound before it as well as after it.
  XWriteBehaviorRecord next;
  next.bindCtr(&a);
  next.setCtrId(21);
  next.bindCtr(&b);
  QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
  const QStringList lines = clickLines();
  ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
  EXPECT_TRUE(lines[0].contains("] 21 ") && lines[0].endsWith(" first")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("] 21 ") && lines[1].endsWith(" second")) << lines[1].toStdString();

  // A widget that went before its recorder is not named any more.
  XWriteBehaviorRecord outlived;
  {
    // The widget is destroyed before setCtrId is called; the call must still succeed and keep the
    // id.
    QWidget shortLived;
    outlived.bindCtr(&shortLived);
  }
  outlived.setCtrId(22);
  EXPECT_EQ(outlived.ctrId(), 22);
}

// Sets and clears the path without the fixture, to show that after clearing, clicks neither reach
// the former file nor create a new file in the working directory.
TEST(ClickLinesOff, NoBehaviourPathWritesNothing) {
  QTemporaryDir dir;
  const QString log = dir.filePath("clicks.log");
  touch(log);
  widgetkit::instance()->setBehaviorFilePath(log);
  XPushButton button(nullptr, 15);
  button.resize(40, 20);
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  const QStringList written = readLines(log);
  ASSERT_FALSE(written.isEmpty()) << "a click is written while the path is set";

  // This listing is taken while the path is still set, so any file that appears later can only
  // come from the click made after clearing.
  const QStringList here = QDir::current().entryList(QDir::Files);
  widgetkit::instance()->setBehaviorFilePath(QString());
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(readLines(log), written) << "nothing more reaches the former file";
  EXPECT_EQ(QDir::current().entryList(QDir::Files), here) << "and no file appears anywhere else";
  // Names are still expected to be assigned while no behaviour file is set.
  EXPECT_FALSE(button.accessibleDescription().isEmpty()) << "ids are still named";
}

}  // namespace
