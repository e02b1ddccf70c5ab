// The service's courseware: archives made from a description, the roominit listing, the faults per
// archive, and the demo lesson.
#include "devservice/courseware.h"
#include "devservice/server.h"
#include "devservice/zipwriter.h"

#include <Poco/Base64Decoder.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using devservice::ArchiveFault;
using devservice::CoursewareArchive;

// Records one GET's outcome. contentLength keeps the announced length (-1 when none), so a short
// body can be compared with what the header promised.
struct Fetched {
  int status = 0;
  int64_t contentLength = -1;
  std::string body;
  bool cut = false;
};

// An exception while copying the body marks the fetch as cut instead of failing the test, so a
// deliberately shortened answer can still be checked.
Fetched get(const devservice::Server& server, const std::string& path) {
  Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
  Poco::Net::HTTPRequest request("GET", path, Poco::Net::HTTPMessage::HTTP_1_1);
  session.sendRequest(request);
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  Fetched fetched;
  fetched.status = response.getStatus();
  fetched.contentLength = response.getContentLength64();
  try {
    Poco::StreamCopier::copyToString(in, fetched.body);
  } catch (...) {
    fetched.cut = true;
  }
  return fetched;
}

// Decodes the url field, which the roomInit listing carries in base64.
std::string fromBase64(const std::string& text) {
  std::istringstream in(text);
  Poco::Base64Decoder decoder(in);
  std::string out;
  Poco::StreamCopier::copyToString(decoder, out);
  return out;
}

// The number of central directory records, and how many name a folder.
std::pair<int, int> entriesOf(const std::string& zip) {
  int entries = 0;
  int folders = 0;
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    // The name length sits at offset 28 of a central record, little-endian, and the name starts at
    // offset 46. For a 4-byte name in a record at 1000, the last name byte is at 1049, and a '/'
    // there counts a folder.
    const size_t nameLength = static_cast<unsigned char>(zip[at + 28]) | static_cast<unsigned char>(zip[at + 29]) << 8;
    ++entries;
    if (zip[at + 46 + nameLength - 1] == '/') ++folders;
  }
  return {entries, folders};
}

TEST(Courseware, ArchivesAreListedAndServedWithTheirLengthAndMd5) {
  devservice::Server server;
  const auto courseware = devservice::installCourseware(server);
  server.start();
  // With the final flag set, "lesson" also gets folder records for a/ and a/b/, giving 4 entries
  // of which 2 are folders. With it unset, "flat.zip" holds only its one file.
  courseware->addArchive(7, {"lesson", 1, {{"a/index.html", 5000, false}, {"a/b/p.png", 20000, true}}, true});
  courseware->addArchive(7, {"flat.zip", 5, {{"a/classroom.html", 100, false}}, false});
  courseware->addArchive(8, {"other", 2, {{"config.json", 10, false}}, true});

  // Only room 7's two archives are listed; room 8's archive stays out of this listing.
  Poco::JSON::Object::Ptr data = Poco::JSON::Parser().parse(courseware->roomInitData(7)).extract<Poco::JSON::Object::Ptr>();
  Poco::JSON::Array::Ptr list = data->getObject("downAddress")->getArray("courseWare");
  ASSERT_EQ(list->size(), 2u);
  const struct {
    const char* name;
    int fileType;
    int entries;
    int folders;
  } expected[] = {{"lesson", 1, 4, 2}, {"flat.zip", 5, 1, 0}};
  for (unsigned i = 0; i < 2; ++i) {
    Poco::JSON::Object::Ptr item = list->getObject(i);
    EXPECT_EQ(item->getValue<std::string>("name"), expected[i].name);
    EXPECT_EQ(item->getValue<int>("fileType"), expected[i].fileType);
    const std::string url = fromBase64(item->getValue<std::string>("url"));
    // The decoded url must equal url(). The fetch goes to path(), and the served bytes must match
    // both the announced length and the listed md5.
    EXPECT_EQ(url, courseware->url(7, expected[i].name));
    const Fetched fetched = get(server, courseware->path(7, expected[i].name));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.contentLength, static_cast<int64_t>(fetched.body.size()));
    EXPECT_EQ(devservice::md5Hex(fetched.body), item->getValue<std::string>("md5"));
    EXPECT_EQ(entriesOf(fetched.body), std::make_pair(expected[i].entries, expected[i].folders)) << expected[i].name;
  }
  // A name without ".zip" gets it added in the path, while a name that already ends in it is kept
  // as is.
  EXPECT_EQ(courseware->path(7, "lesson"), "/courseware/7/lesson.zip");
  EXPECT_EQ(courseware->path(7, "flat.zip"), "/courseware/7/flat.zip");
}

TEST(Courseware, FaultsHitTheNextRequestsOnly) {
  devservice::Server server;
  const auto courseware = devservice::installCourseware(server);
  server.start();
  courseware->addArchive(7, {"lesson", 1, {{"p.png", 50000, true}}, true});
  const std::string path = courseware->path(7, "lesson");
  const std::string whole = courseware->archiveBytes(7, "lesson");

  // A count of 2 makes the fault hit the next two requests; the third gets the whole archive
  // again.
  courseware->setFault(7, "lesson", {ArchiveFault::NotFound}, 2);
  EXPECT_EQ(get(server, path).status, 404);
  EXPECT_EQ(get(server, path).status, 404);
  EXPECT_EQ(get(server, path).body, whole);

  // Without a count the fault hits one request only. Its header still announces the full length
  // while fewer bytes arrive, and the fetch after it is whole.
  courseware->setFault(7, "lesson", {ArchiveFault::Cut, 1000});
  const Fetched cut = get(server, path);
  EXPECT_EQ(cut.contentLength, static_cast<int64_t>(whole.size()));
  EXPECT_LT(cut.body.size(), whole.size());
  EXPECT_EQ(get(server, path).body, whole);
  // An archive name that was never added gives 404, independent of any fault.
  EXPECT_EQ(get(server, "/courseware/7/none.zip").status, 404);
}

TEST(Courseware, TheDemoLessonIsAbout100MbInThreeArchives) {
  const auto lesson = devservice::demoCoursewareLesson();
  ASSERT_EQ(lesson.size(), 3u);
  uint64_t total = 0;
  for (const CoursewareArchive& archive : lesson) {
    for (const auto& file : archive.files) total += file.size;
  }
  // The bounds are in MiB, so 90u << 20 is 94371840 bytes. Sizes are summed from the description
  // and no archive is built.
  EXPECT_GT(total, 90u << 20);
  EXPECT_LT(total, 110u << 20);
}

}  // namespace
