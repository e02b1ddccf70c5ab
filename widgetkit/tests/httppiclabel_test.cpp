/*
 * Checks XHttpPicLabel, a label that downloads one picture over HTTP, against a local
 * devservice::Server that each test scripts with canned answers per path. The fixture writes a 30
 * x 30 grey default picture into a temporary directory and starts the server on a free port.
 * load() builds a 100 x 100 label, points it at an address and spins the event loop until
 * isLoading() turns false. Helpers build real PNG bytes, including a hand-made file whose header
 * claims a huge size, and collect Qt warnings in a global list while a handler is installed.
 */
#include "devservice/server.h"
#include "pixels.h"
#include "testpictures.h"
#include "widgetkit/xlabels.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <string>

namespace {

// The explicit length copies every byte of the PNG into the std::string that devservice responses
// take as a body, zero bytes included.
std::string png(const QSize& size, const QColor& color) {
  const QByteArray bytes = testpictures::pngBytes(size, color);
  return std::string(bytes.constData(), size_t(bytes.size()));
}

// Bitwise reflected CRC-32, the checksum PNG chunks carry: start from all ones, fold in each byte
// low bit first, invert at the end. 0u - (crc & 1u) is all ones when the low bit is set and 0
// otherwise, so the polynomial is XORed in only on a set bit, without a branch.
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (char byte : data) {
    crc ^= quint8(byte);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One PNG chunk in file order: the data length as 4 big-endian bytes (the type is not counted),
// the 4-character type, the data, then the CRC taken over type plus data only.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
  const QByteArray chunk = QByteArray(type) + data;
  const quint32 length = qToBigEndian(quint32(data.size()));
  const quint32 crc = qToBigEndian(crc32(chunk));
  out.append(reinterpret_cast<const char*>(&length), 4);
  out.append(chunk);
  out.append(reinterpret_cast<const char*>(&crc), 4);
}

// A small PNG whose header claims width x height pixels: what a decompression bomb shows a reader before
// it decodes (its picture data is a few bytes that would never fill it).
std::string hugePng(quint32 width, quint32 height) {
  // The standard 8-byte PNG signature that readers check before any chunk; the size is given
  // explicitly so the QByteArray holds exactly those bytes.
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  // IHDR keeps width and height as big-endian 32-bit values, so they are swapped first and their
  // raw four bytes copied in.
  quint32 w = qToBigEndian(width), h = qToBigEndian(height);
  header.append(reinterpret_cast<const char*>(&w), 4);
  header.append(reinterpret_cast<const char*>(&h), 4);
  header.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
  appendChunk(out, "IHDR", header);
  appendChunk(out, "IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
  // An IEND with no data closes the chunk list; its CRC still covers the 4 type bytes.
  appendChunk(out, "IEND", QByteArray());
  return std::string(out.constData(), size_t(out.size()));
}

// Warnings the library writes while a check runs.
QStringList g_warnings;
// Keeps warnings only; while it is installed, debug, info and critical messages are dropped rather
// than printed.
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) g_warnings << text;
}

// What the label shows, a null picture when it shows none.
QPixmap shown(const XHttpPicLabel& label) {
  return label.pixmap(Qt::ReturnByValue);
}

// Picture bytes with an image/png content type; status lets a test send a valid picture under an
// error code.
devservice::Response picture(const std::string& bytes, int status = 200) {
  return devservice::Response::text(bytes, "image/png", status);
}

// Each test gets its own temporary directory, default picture and server. SetUp asserts the
// directory exists before writing into it, and TearDown stops the server.
class HttpPicLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_default = m_dir.filePath("default.png");
    ASSERT_TRUE(testpictures::writePng(m_default, QSize(30, 30), Qt::gray));
    // Port 0 lets the system pick a free port; url() builds every address from baseUrl().
    m_server.start(0);
  }
  void TearDown() override { m_server.stop(); }

  QString url(const std::string& path) const { return QString::fromStdString(m_server.baseUrl() + path); }

  // A label of 100 x 100 that shows the default picture, then asks for the address and waits for the end.
  std::unique_ptr<XHttpPicLabel> load(const QString& address, int timeoutMs = 5000) {
    auto label = std::make_unique<XHttpPicLabel>();
    label->resize(100, 100);
    label->setTimeout(timeoutMs);
    label->setDefaultPic(m_default);
    label->setPicUrl(address);
    // EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a value; after a timeout the label is still returned and later checks fail on it.
    // The 20 s wait is longer than any timeoutMs used, so the label's own deadline ends each case.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !label->isLoading(); }, 20000)) << "the download ends";
    return label;
  }

  QTemporaryDir m_dir;
  QString m_default;
  devservice::Server m_server;
};

TEST_F(HttpPicLabel, DefaultPictureUntilTheDownloadArrives) {
  // The 300 ms delay keeps the request in flight long enough to check that the default picture
  // stays up while isLoading() is true.
  m_server.respond("GET", "/slow.png", [] {
    auto r = picture(png(QSize(40, 40), Qt::red));
    r.delayMs = 300;
    return r;
  }());
  XHttpPicLabel label;
  EXPECT_EQ(label.alignment(), Qt::AlignCenter);
  EXPECT_EQ(label.timeout(), XHttpPicLabel::kDefaultTimeoutMs);
  label.resize(100, 100);
  label.setDefaultPic(m_default);
    // With no address set, the 30 x 30 default shows at its own size.
    EXPECT_EQ(shown(label).size(), QSize(30, 30));
  label.setPicUrl(url("/slow.png"));
  EXPECT_TRUE(label.isLoading());
  EXPECT_EQ(shown(label).size(), QSize(30, 30)) << "still the default";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !label.isLoading(); }, 20000));
    // 40 x 40 fits inside 100 x 100, so it is shown unscaled.
    EXPECT_EQ(shown(label).size(), QSize(40, 40));
  EXPECT_TRUE(pixels::near(shown(label).toImage().pixelColor(20, 20), Qt::red));
}

// Worked case: 150 x 20 into 100 x 100 gives fittedSize 100 x 13 (20 * 100 / 150 = 13.3,
// truncated). Scaling 150 x 20 into 100 x 13 with its aspect kept takes the smaller factor, 13 /
// 20 = 0.65, which gives 97.5 wide, shown as 97 x 13. 100 x 300 gives 33 x 100 the same way.
TEST_F(HttpPicLabel, PicturesAreShrunkToFitAndNeverEnlarged) {
  struct Case {
    QSize picture;
    QSize fitted;
    QSize shown;  // the picture scaled into the fitted size, aspect kept
  } cases[] = {
      {QSize(200, 100), QSize(100, 50), QSize(100, 50)},   {QSize(50, 50), QSize(50, 50), QSize(50, 50)},
      {QSize(100, 300), QSize(33, 100), QSize(33, 100)},   {QSize(100, 100), QSize(100, 100), QSize(100, 100)},
      {QSize(400, 400), QSize(100, 100), QSize(100, 100)}, {QSize(150, 20), QSize(100, 13), QSize(97, 13)},
  };
  for (const Case& c : cases) {
    // The path carries the size, so each case registers its own answer instead of replacing the
    // previous one.
    const std::string path = "/p" + std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()) + ".png";
    m_server.respond("GET", path, picture(png(c.picture, Qt::blue)));
    auto label = load(url(path));
        EXPECT_EQ(shown(*label).size(), c.shown) << c.picture.width() << " x " << c.picture.height();
    EXPECT_EQ(XHttpPicLabel::fittedSize(c.picture, QSize(100, 100)), c.fitted);
  }
  // An empty target or an empty picture both give 0 x 0 rather than dividing by zero.
  EXPECT_EQ(XHttpPicLabel::fittedSize(QSize(50, 50), QSize(0, 0)), QSize(0, 0)) << "a label of no size shows nothing";
  EXPECT_EQ(XHttpPicLabel::fittedSize(QSize(0, 0), QSize(10, 10)), QSize(0, 0));
}

// Every failure ends with a null pixmap, the default picture cleared as well, and with the timer
// named pictureDeadline stopped, whatever ended the download.
TEST_F(HttpPicLabel, FailuresLeaveTheLabelEmpty) {
  auto stalled = devservice::Response::text("");
  stalled.stall = true;
  auto dropped = devservice::Response::text("");
  dropped.closeWithoutAnswer = true;
  auto big = devservice::Response::text("", "image/png");
  // The generated body is 4096 bytes over kMaxPictureBytes; the 20 s timeout in its case lets the
  // label read past the limit before its deadline would end the download.
  big.generatedBytes = XHttpPicLabel::kMaxPictureBytes + 4096;
  auto redirectAway = devservice::Response::text("", "text/plain", 302);
  // A 302 pointing at a file: address, which the label must not follow.
  redirectAway.headers.push_back({"Location", "file:///etc/hostname"});

  struct Case {
    const char* what;
    std::string path;
    devservice::Response answer;
    int timeoutMs;
  } cases[] = {
      {"error status with a picture body", "/e500.png", picture(png(QSize(10, 10), Qt::red), 500), 5000},
      {"not found", "/e404.png", picture(png(QSize(10, 10), Qt::red), 404), 5000},
      {"a page, not a picture", "/page.png", devservice::Response::text("<html>hello</html>", "text/html"), 5000},
      {"an empty body", "/empty.png", picture(""), 5000},
      {"a truncated picture", "/cut.png", picture(png(QSize(64, 64), Qt::red).substr(0, 40)), 5000},
      {"a stalled server", "/stall.png", stalled, 300},
      {"a dropped connection", "/drop.png", dropped, 5000},
      {"a body over the size limit", "/big.png", big, 20000},
      {"a redirect to a local file", "/away.png", redirectAway, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_server.respond("GET", c.path, c.answer);
    auto label = load(url(c.path), c.timeoutMs);
    EXPECT_TRUE(shown(*label).isNull()) << "the default picture is gone too";
    EXPECT_FALSE(label->findChild<QTimer*>("pictureDeadline")->isActive());
  }
  // Lets the stalled answer finish before TearDown stops the server.
  m_server.releaseStalls();
}

TEST_F(HttpPicLabel, PicturesOfTooManyPixelsAreNotDecoded) {
  // A 20000 x 20000 header with almost no picture data; the label is expected to refuse it from
  // the header size.
  m_server.respond("GET", "/bomb.png", picture(hugePng(20000, 20000)));
  g_warnings.clear();
  // The handler is swapped in only around load(), and the previous one is put back before any
  // check, so later output prints normally.
  const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
  auto label = load(url("/bomb.png"));
  qInstallMessageHandler(previous);
  EXPECT_TRUE(shown(*label).isNull());
  // filter() matches substrings, so the count checks that exactly one such refusal warning was
  // logged.
  EXPECT_TRUE(g_warnings.filter("picture of 20000 x 20000 pixels refused").size() == 1) << qPrintable(g_warnings.join("\n"));
}

// Each refused address must stop at once, with no loading state, and clear the default picture;
// the addresses include a resource path, an empty string, an http address with no host and a
// relative path.
TEST_F(HttpPicLabel, OnlyHttpAndHttpsAddressesAreFetched) {
  m_server.respond("GET", "/ok.png", picture(png(QSize(10, 10), Qt::green)));
  const QString refused[] = {
      "file:///etc/hostname", "qrc:/images/close", ":/images/close", "ftp://127.0.0.1/x.png",
      "data:image/png;base64,iVBORw0KGgo=", "", "http:///nohost.png", "/ok.png",
  };
  for (const QString& address : refused) {
    SCOPED_TRACE(qPrintable(address));
    XHttpPicLabel label;
    label.setDefaultPic(m_default);
    label.setPicUrl(address);
    EXPECT_FALSE(label.isLoading()) << "refused at once";
    EXPECT_TRUE(shown(label).isNull());
  }
  // No request reached the server, so none of the refused addresses, the relative "/ok.png"
  // included, was fetched. The following load shows that a full http address to the same path
  // works.
  EXPECT_TRUE(m_server.requests().empty());
  auto label = load(url("/ok.png"));
    EXPECT_EQ(shown(*label).size(), QSize(10, 10));
}

TEST_F(HttpPicLabel, RedirectsWithinHttpAreFollowed) {
  m_server.respond("GET", "/target.png", picture(png(QSize(12, 12), Qt::green)));
  auto redirect = devservice::Response::text("", "text/plain", 302);
  redirect.headers.push_back({"Location", m_server.baseUrl() + "/target.png"});
  m_server.respond("GET", "/moved.png", redirect);
  auto label = load(url("/moved.png"));
    EXPECT_EQ(shown(*label).size(), QSize(12, 12));
}

// waitForRequests makes sure the slow request has reached the server before the address changes,
// so its late answer really arrives for a superseded request.
TEST_F(HttpPicLabel, TheLatestAddressWins) {
  auto slow = picture(png(QSize(20, 20), Qt::red));
  slow.delayMs = 400;
  m_server.respond("GET", "/slow.png", slow);
  m_server.respond("GET", "/fast.png", picture(png(QSize(22, 22), Qt::blue)));

  XHttpPicLabel label;
  label.resize(100, 100);
  label.setPicUrl(url("/slow.png"));
  ASSERT_TRUE(m_server.waitForRequests("/slow.png", 1, std::chrono::seconds(10)));
  label.setPicUrl(url("/fast.png"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !label.isLoading(); }, 20000));
    EXPECT_EQ(shown(label).size(), QSize(22, 22));

  // The other order: a quick answer to an earlier address is dropped, the slower later one shows.
  label.setPicUrl(url("/fast.png"));
  // Set right after the fast address: the fast answer comes back first and must be dropped in
  // favour of the later, slower address.
  label.setPicUrl(url("/slow.png"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !label.isLoading(); }, 20000));
    EXPECT_EQ(shown(label).size(), QSize(20, 20));
}

// The label is destroyed while its request stalls; the test passes if nothing fails afterwards.
TEST_F(HttpPicLabel, ALabelDestroyedDuringADownload) {
  auto stalled = devservice::Response::text("");
  stalled.stall = true;
  m_server.respond("GET", "/stall.png", stalled);
  {
    XHttpPicLabel label;
    label.setPicUrl(url("/stall.png"));
    ASSERT_TRUE(m_server.waitForRequests("/stall.png", 1, std::chrono::seconds(10)));
  }
  // Runs events still queued after the destruction, so any pending work tied to the label happens
  // inside this test.
  QApplication::processEvents();
  m_server.releaseStalls();
}

}  // namespace
