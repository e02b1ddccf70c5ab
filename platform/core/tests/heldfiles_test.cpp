// Held logs and the clearing beside them on file systems that lock otherwise than the local ones: where
// no lock is to be had, and where flock is carried out as a POSIX lock (NFS).
#include "flockstandin.h"
#include "platform/heldfiles.h"
#include "platform/paths.h"
#include "testenvironment.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using lumtest::flockstandin::Locking;

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A fresh folder per case below the program's home.
std::string caseFolder() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string folder = joinPath(lumtest::tempHome(), name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A log kept open and held by its writer stays through a clearing, and what it writes after the clearing
// is in the file.
TEST(HeldLogFile, StaysThroughAClearingAndTakesTheLinesWrittenAfterIt) {
  const std::string path = joinPath(caseFolder(), "2024_03_01_mediasdk.log");
  writeText(path, "earlier\n");
  {
    HeldLogFile log;
    ASSERT_TRUE(log.open(path));
    ASSERT_TRUE(log.write("before\n"));
    EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Held);
    ASSERT_TRUE(log.write("after\n"));
    EXPECT_EQ(readText(path), "earlier\nbefore\nafter\n");
    EXPECT_NE(::fcntl(log.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Removed);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Where the file system refuses every lock, nothing tells a log still written from one that is not: every
// file stays, and the clearing says why.
TEST(HeldFiles, WhereTheFileSystemRefusesLocksEveryFileStays) {
  for (const int error : {ENOLCK, EOPNOTSUPP, EBADF}) {
    SCOPED_TRACE(error);
    const std::string folder = caseFolder();
    const std::string idle = joinPath(folder, "idle.log");
    const std::string written = joinPath(folder, "written.log");
    writeText(idle, "idle\n");
    lumtest::flockstandin::Scope locking(Locking::Refused, folder, error);
    HeldLogFile log;
    ASSERT_TRUE(log.open(written));
    EXPECT_EQ(removeUnlessHeld(idle), HeldFileRemoval::NotLockable);
    EXPECT_EQ(removeUnlessHeld(written), HeldFileRemoval::NotLockable);
    ASSERT_TRUE(log.write("after\n"));
    EXPECT_EQ(readText(idle), "idle\n");
    EXPECT_EQ(readText(written), "after\n");
  }
}

// Where flock is a POSIX lock (NFS) an exclusive lock needs the file open for writing and a shared one
// open for reading: the clearing locks through a writable descriptor, and the writer's hold through a
// readable one, though its log is open for writing only.
TEST(HeldFiles, WhereLocksArePosixLocksTheClearingRemovesWhatNoProgramHolds) {
  const std::string folder = caseFolder();
  lumtest::flockstandin::Scope locking(Locking::AsNfs, folder);
  const std::string idle = joinPath(folder, "idle.log");
  writeText(idle, "idle\n");
  EXPECT_EQ(removeUnlessHeld(idle), HeldFileRemoval::Removed);
  EXPECT_FALSE(std::filesystem::exists(idle));

  const std::string written = joinPath(folder, "written.log");
  const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::unique_ptr<LockFile> hold = holdWrittenFile(fd, 0);
  ::close(fd);
  ASSERT_NE(hold, nullptr);
  EXPECT_TRUE(hold->held()) << hold->error();
  EXPECT_EQ(removeUnlessHeld(written), HeldFileRemoval::Held);
  EXPECT_TRUE(std::filesystem::exists(written));
  hold.reset();

  HeldLogFile log;
  ASSERT_TRUE(log.open(written));
  EXPECT_EQ(removeUnlessHeld(written), HeldFileRemoval::Held);
  log.close();
  EXPECT_EQ(removeUnlessHeld(written), HeldFileRemoval::Removed);
}

// The clearing opens only the regular file it finds under a name. Anything else goes as it is, without
// waiting or reading through it: a pipe without a reader, and a link, whatever it leads to (a file
// outside the folder, one a writer holds there, a folder, nothing, itself or another link back to it).
// What a link leads to stays as it was, and is never locked.
TEST(HeldFiles, AClearingRemovesLinksAsLinksAndNeverOpensWhatTheyLeadTo) {
  const std::string folder = caseFolder();
  const std::string outside = joinPath(lumtest::tempHome(), "outside");
  std::filesystem::remove_all(outside);
  std::filesystem::create_directories(joinPath(outside, "folder"));
  // Stands for a file of the system that is no log of ours (/etc/passwd).
  const std::string system = joinPath(outside, "passwd");
  writeText(system, "root:x:0:0\n");
  const auto systemTime = std::filesystem::last_write_time(system) - std::chrono::hours(24);
  std::filesystem::last_write_time(system, systemTime);
  const std::string heldOutside = joinPath(outside, "written.log");
  HeldLogFile writer;
  ASSERT_TRUE(writer.open(heldOutside));
  ASSERT_TRUE(writer.write("written\n"));

  struct Entry {
    const char* name;
    std::string leadsTo;  // empty: a pipe
  };
  const Entry entries[] = {
      {"pipe", ""},
      {"system.log", system},
      {"held.log", heldOutside},
      {"folder.log", joinPath(outside, "folder")},
      {"dangling.log", joinPath(outside, "missing.log")},
      {"self.log", joinPath(folder, "self.log")},
      {"there.log", joinPath(folder, "back.log")},
      {"back.log", joinPath(folder, "there.log")},
  };
  for (const Entry& entry : entries) {
    const std::string path = joinPath(folder, entry.name);
    if (entry.leadsTo.empty()) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(entry.leadsTo, path);
    }
  }

  std::vector<std::string> locked;
  {
    lumtest::flockstandin::LockWatch watch([&](const std::string& path, int) { locked.push_back(path); });
    for (const Entry& entry : entries) {
      SCOPED_TRACE(entry.name);
      const std::string path = joinPath(folder, entry.name);
      EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Removed);
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    }
  }
  EXPECT_TRUE(locked.empty()) << locked.front();
  EXPECT_EQ(readText(system), "root:x:0:0\n");
  EXPECT_EQ(std::filesystem::last_write_time(system), systemTime);
  EXPECT_EQ(removeUnlessHeld(heldOutside), HeldFileRemoval::Held);
  ASSERT_TRUE(writer.write("after\n"));
  EXPECT_EQ(readText(heldOutside), "written\nafter\n");
  EXPECT_TRUE(std::filesystem::is_directory(joinPath(outside, "folder")));
}

// A clearing that removes the log just before the writer's hold takes (it held the file between its lock
// and its removal) leaves the writer a file without a name: the writer opens it again under its name, and
// what it writes lands there. When every attempt loses its file the open fails: nothing is written to a
// file nobody can read, and the log open before stays in use. The clearing here removes the file the
// moment the writer asks for its lock.
TEST(HeldLogFile, OpensAgainAFileAClearingRemovedBeforeTheHoldTook) {
  struct Case {
    const char* name;
    int removals;
    bool opens;
  };
  for (const Case c : {Case{"once", 1, true}, Case{"at every attempt", 1000, false}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = caseFolder();
    const std::string earlier = joinPath(folder, "earlier.log");
    const std::string path = joinPath(folder, "2024_03_01_liveRoom.log");
    HeldLogFile log;
    ASSERT_TRUE(log.open(earlier));

    const std::string watched = std::filesystem::weakly_canonical(path).string();
    int removed = 0;
    bool opened = false;
    {
      lumtest::flockstandin::LockWatch clearing([&](const std::string& locked, int operation) {
        if ((operation & LOCK_SH) && locked == watched && removed < c.removals) {
          ++removed;
          ::unlink(path.c_str());
        }
      });
      opened = log.open(path);
    }
    ASSERT_GT(removed, 0);
    ASSERT_TRUE(log.write("line\n"));
    if (c.opens) {
      EXPECT_TRUE(opened);
      EXPECT_EQ(readText(path), "line\n");
      EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Held);
      EXPECT_EQ(readText(earlier), "");
    } else {
      EXPECT_FALSE(opened);
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_EQ(readText(earlier), "line\n");
      EXPECT_EQ(removeUnlessHeld(earlier), HeldFileRemoval::Held);
    }
  }
}

}  // namespace
