/*
 * Builds courseware zip archives and serves them to the classroom client, with download faults
 * that can be switched on. Archives are registered by live id and name, either generated from a
 * CoursewareArchive description or taken as raw bytes, and stored under
 * /courseware/<liveId>/<name>.zip with their MD5. roomInitData lists a live id's archives in
 * registration order for the roominit reply, and answer serves downloads, applying a fault to a
 * set number of requests. One mutex guards the tables because registration and downloads happen on
 * different threads.
 */
#include "devservice/courseware.h"
#include "wiretext.h"

#include "devservice/zipwriter.h"

#include <Poco/Base64Encoder.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <set>
#include <sstream>

namespace devservice {
namespace {

// A name containing ".zip" anywhere is kept; "lesson" becomes "lesson.zip".
std::string archiveFileName(const std::string& name) {
  return name.find(".zip") == std::string::npos ? name + ".zip" : name;
}

// Text that compresses as page sources do.
std::string textBytes(uint64_t size, const std::string& path) {
  // Each line carries the path and its line number, so content varies yet repeats enough to
  // compress; the last line is cut to the exact size, and size 0 gives an empty string.
  std::string out;
  out.reserve(size);
  for (uint64_t line = 0; out.size() < size; ++line) {
    out += "<div class=\"page\" data-file=\"" + path + "\" data-line=\"" + std::to_string(line) + "\">lesson</div>\n";
  }
  out.resize(size);
  return out;
}

// liveId 7 and "lesson" give "/courseware/7/lesson.zip".
std::string pathOf(int liveId, const std::string& name) {
  return "/courseware/" + std::to_string(liveId) + "/" + archiveFileName(name);
}

}  // namespace

std::string makeCoursewareArchive(const CoursewareArchive& archive) {
  std::vector<ZipEntry> entries;
  std::set<std::string> folders;
  // The seed rises by one per picture and restarts at 1 for each archive.
  uint64_t seed = 1;
  for (const CoursewareFile& file : archive.files) {
    if (archive.folderEntries) {
      // Adds an entry for each parent folder, ahead of the file: "a/b/c.png" adds "a/" and "a/b/";
      // the set keeps each folder to one entry.
      for (size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', slash + 1)) {
        const std::string folder = file.path.substr(0, slash + 1);
        if (folders.insert(folder).second) entries.push_back(ZipEntry::folder(folder));
      }
    }
    // Given content is stored compressed as it is, and size is ignored.
    if (!file.content.empty()) {
      entries.push_back(ZipEntry::file(file.path, file.content, true));
      continue;
    }
    // Pictures are stored uncompressed, text compressed.
    entries.push_back(file.picture ? ZipEntry::file(file.path, incompressibleBytes(file.size, seed++), false)
                                   : ZipEntry::file(file.path, textBytes(file.size, file.path), true));
  }
  return makeZip(entries);
}

std::string Courseware::addArchive(int liveId, const CoursewareArchive& archive) {
  Served served;
  served.liveId = liveId;
  served.description = archive;
  // Bytes are shared and const so answer can keep them after unlocking even if a re-add replaces
  // the entry.
  served.bytes = std::make_shared<const std::string>(makeCoursewareArchive(archive));
  served.md5 = md5Hex(*served.bytes);
  const std::string path = pathOf(liveId, archive.name);
  std::lock_guard<std::mutex> lock(mutex_);
  // A path enters order_ only once; re-adding a name replaces bytes and fault state but keeps its
  // place in the list.
  if (byPath_.find(path) == byPath_.end()) order_.push_back(path);
  byPath_[path] = std::move(served);
  return path;
}

// The bytes are served exactly as given; the description holds only name and fileType, with no
// file list.
std::string Courseware::addArchiveBytes(int liveId, const std::string& name, int fileType, std::string bytes) {
  Served served;
  served.liveId = liveId;
  served.description.name = name;
  served.description.fileType = fileType;
  served.md5 = md5Hex(bytes);
  served.bytes = std::make_shared<const std::string>(std::move(bytes));
  const std::string path = pathOf(liveId, name);
  std::lock_guard<std::mutex> lock(mutex_);
  if (byPath_.find(path) == byPath_.end()) order_.push_back(path);
  byPath_[path] = std::move(served);
  return path;
}

void Courseware::setFault(int liveId, const std::string& name, ArchiveFault fault, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = byPath_.find(pathOf(liveId, name));
  // An archive not yet added is ignored, so faults are set after adding.
  if (it == byPath_.end()) return;
  it->second.fault = fault;
  // times counts the requests that get the fault; later requests are served normally.
  it->second.faultTimes = times;
}

std::string Courseware::roomInitData(int liveId) const {
  Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& path : order_) {
      // at() finds every path, since each path in order_ was also put in byPath_.
      const Served& served = byPath_.at(path);
      if (served.liveId != liveId) continue;
      Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
      item->set("fileType", served.description.fileType);
      item->set("name", served.description.name);
      // url carries the full URL in Base64, onlineUrl the same URL as plain text.
      item->set("url", base64Of(server_.baseUrl() + path));
      item->set("onlineUrl", server_.baseUrl() + path);
      item->set("md5", served.md5);
      list->add(item);
    }
  }
  Poco::JSON::Object::Ptr downAddress = new Poco::JSON::Object;
  downAddress->set("courseWare", list);
  Poco::JSON::Object data;
  data.set("liveId", liveId);
  data.set("downAddress", downAddress);
  std::ostringstream text;
  data.stringify(text);
  return text.str();
}

// The caller must already hold mutex_.
const Courseware::Served* Courseware::find(int liveId, const std::string& name) const {
  auto it = byPath_.find(pathOf(liveId, name));
  return it == byPath_.end() ? nullptr : &it->second;
}

std::string Courseware::archiveBytes(int liveId, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Served* served = find(liveId, name);
  return served ? *served->bytes : std::string();
}

std::string Courseware::md5(int liveId, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Served* served = find(liveId, name);
  return served ? served->md5 : std::string();
}

std::string Courseware::url(int liveId, const std::string& name) const {
  // Builds the URL whether or not the archive exists.
  return server_.baseUrl() + pathOf(liveId, name);
}

std::string Courseware::path(int liveId, const std::string& name) const { return pathOf(liveId, name); }

Response Courseware::answer(const std::string& path) {
  std::shared_ptr<const std::string> bytes;
  // Stays default-constructed when no fault requests remain.
  ArchiveFault fault;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byPath_.find(path);
    if (it == byPath_.end()) return Response::text("not found", "text/plain", 404);
    bytes = it->second.bytes;
    if (it->second.faultTimes > 0) {
      fault = it->second.fault;
      --it->second.faultTimes;
    }
  }
  Response response;
  response.contentType = "application/zip";
  switch (fault.kind) {
    case ArchiveFault::NotFound:
      return Response::text("not found", "text/plain", 404);
    case ArchiveFault::Stall:
      response.stall = true;
      return response;
    case ArchiveFault::Cut:
      // A cutAfter of 0 is replaced by 1.
      response.dropAfterBytes = fault.cutAfter ? fault.cutAfter : 1;
      break;
    case ArchiveFault::None:
      break;
  }
  response.body = *bytes;
  // The body is copied out of the shared bytes and sent in 256 KiB chunks.
  response.chunkSize = 256 * 1024;
  return response;
}

std::shared_ptr<Courseware> installCourseware(Server& server) {
  auto courseware = std::make_shared<Courseware>(server);
  server.routePrefix("GET", "/courseware/",
                     [courseware](const Request& request) { return courseware->answer(request.path); });
  return courseware;
}

std::vector<CoursewareArchive> demoCoursewareLesson(const std::string& serviceUrl) {
  const uint64_t mb = 1024 * 1024;
  CoursewareArchive lesson{"lesson", 1, {}, true};
  // Unpacked into the lesson's own folder, whose index.html is the courseware page.
  lesson.files = {{"index.html", 0, false, demoCoursewarePage(serviceUrl)},
                  {"resourceMap.json", 16 * 1024, false},
                  {"cw_coursewaredetail.json", 8 * 1024, false},
                  {"scripts/player.js", 2 * mb, false}};
  // Twenty 2 MiB pictures give about 40 MiB of incompressible data next to the 2 MiB script.
  for (int i = 0; i < 20; ++i) lesson.files.push_back({"images/page" + std::to_string(i) + ".png", 2 * mb, true});

  CoursewareArchive statics{"static-pages", 3, {}, false};
  statics.files = {{"index.html", 32 * 1024, false}, {"css/main.css", mb, false}};
  for (int i = 0; i < 15; ++i) statics.files.push_back({"img/bg" + std::to_string(i) + ".jpg", 2 * mb, true});

  CoursewareArchive media{"classroom-media", 5, {}, true};
  media.files = {{"classroom.html", 48 * 1024, false}};
  // Six 5 MiB clips add 30 MiB to the media archive.
  for (int i = 0; i < 6; ++i) media.files.push_back({"media/clip" + std::to_string(i) + ".mp4", 5 * mb, true});
  return {lesson, statics, media};
}

}  // namespace devservice
