#pragma once

#include "devservice/server.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The service's courseware: real zip archives made from a description, served by GET under
// "/courseware/<live id>/<archive name>" with their Content-Length, and the "data" of the lesson's
// roominit answer that lists them. Faults are scripted per archive for the next requests.
namespace devservice {

struct CoursewareFile {
  std::string path;       // inside the archive, "/" separated
  uint64_t size = 0;
  bool picture = false;   // incompressible bytes, stored without compression; else text that compresses
  std::string content{};  // when not empty, the file's bytes (size and picture are then not used)
};

struct CoursewareArchive {
  std::string name;          // the listing's "name" (".zip" is added to the served file when missing)
  int fileType = 1;
  std::vector<CoursewareFile> files;
  bool folderEntries = true;  // a folder entry before the files of each folder, as some zip writers make
};

struct ArchiveFault {
  enum Kind { None, Cut, NotFound, Stall };
  Kind kind = None;
  uint64_t cutAfter = 0;  // Cut: the connection drops after this many body bytes
};

class Courseware {
 public:
  explicit Courseware(Server& server) : server_(server) {}

  // Makes the archive and lists it for the lesson; returns its path on the server.
  std::string addArchive(int liveId, const CoursewareArchive& archive);

  // Lists archive bytes made elsewhere (a damaged or hostile archive) under the name.
  std::string addArchiveBytes(int liveId, const std::string& name, int fileType, std::string bytes);

  // The next `times` requests of the archive get the fault; later ones the whole archive.
  void setFault(int liveId, const std::string& name, ArchiveFault fault, int times = 1);

  // The roominit "data" of the lesson: {"liveId":N,"downAddress":{"courseWare":[{"fileType","name",
  // "url" (Base64 of the full URL),"onlineUrl","md5"}, ...]}} in the order the archives were added.
  std::string roomInitData(int liveId) const;

  std::string archiveBytes(int liveId, const std::string& name) const;
  std::string md5(int liveId, const std::string& name) const;
  std::string url(int liveId, const std::string& name) const;   // full URL on the server
  std::string path(int liveId, const std::string& name) const;  // path on the server

  // Used by the route.
  Response answer(const std::string& path);

 private:
  struct Served {
    int liveId = 0;
    CoursewareArchive description;
    std::shared_ptr<const std::string> bytes;
    std::string md5;
    ArchiveFault fault;
    int faultTimes = 0;
  };
  const Served* find(int liveId, const std::string& name) const;

  Server& server_;
  mutable std::mutex mutex_;
  std::map<std::string, Served> byPath_;
  std::vector<std::string> order_;
};

// The archive's zip bytes, as addArchive makes them.
std::string makeCoursewareArchive(const CoursewareArchive& archive);

// Routes "/courseware/" on server; the returned object lists and scripts the archives.
std::shared_ptr<Courseware> installCourseware(Server& server);

// The demo lesson of the service program: live id 2002, about 100 MB in three archives (types 1, 3 and 5).
// Its courseware page ("lesson/index.html" of the first archive) is demoCoursewarePage(serviceUrl).
constexpr int kDemoCoursewareLiveId = 2002;
std::vector<CoursewareArchive> demoCoursewareLesson(const std::string& serviceUrl = std::string());

// The demo lesson's courseware page: kDemoCoursewarePages pages, each a heading with its number, one shown
// at a time. The teacher's page turns ("jsH5NextPageRQ" / "jsH5PrevPageRQ" with the page number in
// "data"; without a usable number one page on or back) turn it. With a service URL it posts its records
// to that service's "/devservice/pageevents" (installLobbyPages), "page" being "courseware":
//   {"page":"courseware","kind":"ready","pages":N}             the page runs
//   {"page":"courseware","kind":"event","name":N,"data":{...}} a page event and its data
//   {"page":"courseware","kind":"shown","number":K}            page K is shown (1 at the start)
// and writes "courseware page shown K" to the classroom's front-end action log through the script object.
constexpr int kDemoCoursewarePages = 6;
std::string demoCoursewarePage(const std::string& serviceUrl);

}  // namespace devservice
