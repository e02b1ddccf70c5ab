/*
 * Tests finding a window by its title and passing copy-data messages between processes over a
 * local socket named by titledWindowSocketPath. Child runs the helper program in receive, send or
 * restore mode and gathers its merged output while the event loop runs. RecordingWindow is the
 * receiving side inside this process: messages reach its nativeEvent as a NativeMessage pointing
 * at a COPYDATASTRUCT. The last test checks the request frame reader on its own: whole frames, cut
 * frames and malformed frames, plus a round trip of an answer.
 */
#include "platform/nativemessage.h"
#include "platform/titledwindow.h"

#include "eventloopwait.h"
#include "testenvironment.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using namespace platform;

namespace {

// Matches the digest the child prints, so even a 1 MiB body is checked by one line.
QByteArray md5Hex(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); }

QString childProgram() { return QString::fromStdString(lumtest::binaryDir() + "/lum_titledwindow_child"); }

// A child process of this test, its output gathered while the event loop runs.
class Child {
 public:
  // Output only grows while events are processed, which is why the waits spin the event loop.
  explicit Child(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += process_.readAll(); });
    process_.start(childProgram(), arguments);
  }
  // A child still running is resumed, killed and waited for up to ten seconds, so none outlives
  // its test.
  ~Child() {
    if (process_.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  // Also stops when the child exits. It is true only if the text appeared, so a child that printed
  // refused and exited fails at once instead of at the timeout.
  bool waitFor(const QByteArray& text) {
    return lumtest::processEventsUntil([&] { return output_.contains(text) || process_.state() == QProcess::NotRunning; }) &&
           output_.contains(text);
  }
  bool waitForEnd() {
    return lumtest::processEventsUntil([&] { return process_.state() == QProcess::NotRunning; });
  }
  QByteArray output() const { return output_; }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
  QByteArray output_;
};

// A window of this process that records the messages its nativeEvent gets and answers each with 7.
class RecordingWindow : public QWidget {
 public:
  struct Received {
    std::uint64_t dwData;
    QByteArray bytes;
    std::uintptr_t hwnd;
  };
  std::vector<Received> received;

 protected:
  // Anything other than a copy-data message returns false and is left to Qt; every copy-data
  // message is answered with 7.
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override {
    if (eventType != nativeMessageEventType()) return false;
    const auto* msg = static_cast<NativeMessage*>(message);
    if (msg->message != WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(msg->lParam);
    received.push_back({data->dwData, QByteArray(static_cast<const char*>(data->lpData), static_cast<int>(data->cbData)),
                        msg->hwnd});
    *result = 7;
    return true;
  }
};

// Three sends: a JSON body with non-ASCII characters, an empty body, and a dwData wider than 32
// bits with a 1 << 20 byte body. Each returns the child's answer 42, and the found handle is the
// child's pid.
TEST(TitledWindow, AnotherProcessGetsCopyDataInItsNativeEventAndItsAnswerComesBack) {
  Child receiver({"receive", "LessonLobby", "42"});
  ASSERT_TRUE(receiver.waitFor("listening\n")) << receiver.output().constData();

  const QByteArray report = QString::fromUtf8("{\"Type\":\"InitSucceed\",\"msg\":\"教室初始化成功！\"}").toUtf8();
  struct Case {
    std::uint64_t dwData;
    QByteArray bytes;
  } cases[] = {{10000, report}, {1, QByteArray()}, {0xFFFFFFFFFFull, QByteArray(1 << 20, 'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    TitledWindow window = TitledWindow::find("LessonLobby");
    ASSERT_TRUE(window.isWindow());
    EXPECT_EQ(window.handle(), receiver.process().processId());
    const auto answer = window.sendCopyData(c.dwData, c.bytes);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 42);
    const QByteArray line = "copydata " + QByteArray::number(static_cast<qulonglong>(c.dwData)) + " " +
                            QByteArray::number(c.bytes.size()) + " " + md5Hex(c.bytes) + "\n";
    EXPECT_TRUE(receiver.waitFor(line)) << "dwData " << c.dwData;
  }
  // cbData counts UTF-8 bytes, not characters.
  EXPECT_TRUE(receiver.output().contains("copydata 10000 " + QByteArray::number(report.size()) + " "));
  // Multi-byte UTF-8 characters make the byte count larger than the character count.
  EXPECT_GT(report.size(), QString::fromUtf8(report).size());
}

// The listening socket is a socket file readable and writable by its owner only (0600). The
// child's send gets 7, and hwnd is this window's winId.
TEST(TitledWindow, ThisProcessReceivesFromAnotherOnesSend) {
  RecordingWindow window;
  window.setWindowTitle("LessonLobby");
  window.show();
  TitledWindowServer server(&window, "LessonLobby");
  ASSERT_TRUE(server.listen());

  struct stat info {};
  ASSERT_EQ(::stat(titledWindowSocketPath("LessonLobby").toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Child sender({"send", "LessonLobby", "10000", QString::fromUtf8("{\"Type\":\"RoomExit\"}")});
  ASSERT_TRUE(sender.waitForEnd());
  EXPECT_TRUE(sender.output().contains("answer 7\n")) << sender.output().constData();
  ASSERT_EQ(window.received.size(), 1u);
  EXPECT_EQ(window.received[0].dwData, 10000u);
  EXPECT_EQ(window.received[0].bytes, QByteArray("{\"Type\":\"RoomExit\"}"));
  EXPECT_EQ(window.received[0].hwnd, static_cast<std::uintptr_t>(window.winId()));
}

// With nobody listening, every call fails and the handle is 0.
TEST(TitledWindow, NoWindowWithTheTitleIsNotFound) {
  TitledWindow window = TitledWindow::find("LessonLobby");
  EXPECT_FALSE(window.isWindow());
  EXPECT_EQ(window.handle(), 0);
  EXPECT_FALSE(window.sendCopyData(10000, "{}").has_value());
  EXPECT_FALSE(window.restoreAndRaise());
}

// A second listener is refused while the first one lives. A killed listener's socket file stays,
// but find no longer connects to it, and a new listener takes the title over and answers 2.
TEST(TitledWindow, OneLiveWindowHoldsATitleAndTheSocketOfADeadOneIsReplaced) {
  auto first = std::make_unique<Child>(QStringList{"receive", "LessonHall", "1"});
  ASSERT_TRUE(first->waitFor("listening\n"));
  {
    RecordingWindow window;
    TitledWindowServer server(&window, "LessonHall");
    EXPECT_FALSE(server.listen());
  }
  // Killed without a chance to clean up: its socket file stays behind.
  first->process().kill();
  ASSERT_TRUE(first->waitForEnd());
  EXPECT_TRUE(QFileInfo::exists(titledWindowSocketPath("LessonHall")));
  EXPECT_FALSE(TitledWindow::find("LessonHall").isWindow());

  Child second({"receive", "LessonHall", "2"});
  ASSERT_TRUE(second.waitFor("listening\n")) << second.output().constData();
  TitledWindow window = TitledWindow::find("LessonHall");
  ASSERT_TRUE(window.isWindow());
  EXPECT_EQ(window.sendCopyData(5, "x"), std::optional<std::int64_t>(2));
}

// The restore child prints restored, and the minimised receiver reports that it left the minimised
// state.
TEST(TitledWindow, ASecondInstanceRestoresAndRaisesTheMinimisedWindow) {
  Child receiver({"receive", "LessonHall", "0", "minimized"});
  ASSERT_TRUE(receiver.waitFor("listening\n"));
  Child second({"restore", "LessonHall"});
  ASSERT_TRUE(second.waitForEnd());
  EXPECT_TRUE(second.output().contains("restored\n")) << second.output().constData();
  EXPECT_TRUE(receiver.waitFor("state normal\n")) << receiver.output().constData();
}

// The stopped child's connection is accepted, but the send times out after 300 ms and the window
// drops the connection. After SIGCONT the child still handles the two-byte body.
TEST(TitledWindow, AReceiverThatDoesNotAnswerInTimeLeavesTheSenderFree) {
  Child receiver({"receive", "LessonLobby", "3"});
  ASSERT_TRUE(receiver.waitFor("listening\n"));
  ::kill(static_cast<pid_t>(receiver.process().processId()), SIGSTOP);
  TitledWindow window = TitledWindow::find("LessonLobby", 300);
  ASSERT_TRUE(window.isWindow());  // the system accepts the connection for the stopped process
  EXPECT_FALSE(window.sendCopyData(10000, "{}", 300).has_value());
  // The late answer must not be taken for the next one: the connection is given up.
  EXPECT_FALSE(window.isWindow());
  ::kill(static_cast<pid_t>(receiver.process().processId()), SIGCONT);
  EXPECT_TRUE(receiver.waitFor("copydata 10000 2 " + md5Hex("{}") + "\n"));
}

// A frame with unknown kind 9 closes that connection without reaching nativeEvent, and a later
// sender is still answered.
TEST(TitledWindow, ASenderSpeakingSomethingElseIsDroppedAndOthersAreStillServed) {
  RecordingWindow window;
  TitledWindowServer server(&window, "LessonLobby");
  ASSERT_TRUE(server.listen());
  QLocalSocket stranger;
  stranger.connectToServer(titledWindowSocketPath("LessonLobby"));
  ASSERT_TRUE(stranger.waitForConnected(5000));
  TitledWindowRequest bad;
  QByteArray frame = writeTitledWindowRequest(bad);
  frame[0] = 9;  // no such kind
  stranger.write(frame);
  stranger.flush();
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
  EXPECT_TRUE(window.received.empty());

  Child sender({"send", "LessonLobby", "3", "ok"});
  ASSERT_TRUE(sender.waitForEnd());
  EXPECT_TRUE(sender.output().contains("answer 7\n")) << sender.output().constData();
}

// Byte 0 holds the kind and bytes 12 to 15 the body length; a length over kTitledWindowMaxBytes or
// an unknown kind is Malformed. A complete read consumes only the first frame even when a second
// one follows.
TEST(TitledWindowFrame, RequestsAreReadWholeOrNotAtAll) {
  TitledWindowRequest one;
  one.dwData = 10000;
  one.bytes = "{\"Type\":\"RoomExit\"}";
  TitledWindowRequest two;
  two.kind = TitledWindowRequest::Restore;
  const QByteArray both = writeTitledWindowRequest(one) + writeTitledWindowRequest(two);
  // The first frame is the header plus its 19-byte body.
  const int firstSize = static_cast<int>(kTitledWindowHeaderSize) + one.bytes.size();

  QByteArray oversize = writeTitledWindowRequest(two);
  const std::uint32_t tooLong = kTitledWindowMaxBytes + 1;
  std::memcpy(oversize.data() + 12, &tooLong, 4);
  QByteArray unknown = writeTitledWindowRequest(two);
  unknown[0] = 3;

  struct Case {
    const char* name;
    QByteArray bytes;
    FrameRead read;
    std::size_t consumed;
  } cases[] = {
      {"empty", QByteArray(), FrameRead::Incomplete, 0},
      {"header cut", both.left(15), FrameRead::Incomplete, 0},
      {"body cut", both.left(firstSize - 1), FrameRead::Incomplete, 0},
      {"whole first", both.left(firstSize), FrameRead::Complete, static_cast<std::size_t>(firstSize)},
      {"two back to back", both, FrameRead::Complete, static_cast<std::size_t>(firstSize)},
      {"too long", oversize, FrameRead::Malformed, 0},
      {"unknown kind", unknown, FrameRead::Malformed, 0},
  };
  for (const Case& c : cases) {
    TitledWindowRequest out;
    // Starts at 99 so the expected 0 shows the reader set consumed even when it read nothing.
    std::size_t consumed = 99;
    EXPECT_EQ(readTitledWindowRequest(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()), out, consumed),
              c.read)
        << c.name;
    EXPECT_EQ(consumed, c.consumed) << c.name;
    if (c.read == FrameRead::Complete) {
      EXPECT_EQ(out.dwData, 10000u);
      EXPECT_EQ(out.bytes, one.bytes);
    }
  }
  // An answer written as -2 reads back as -2.
  EXPECT_EQ(readTitledWindowAnswer(writeTitledWindowAnswer(-2).constData()), -2);
}

}  // namespace
