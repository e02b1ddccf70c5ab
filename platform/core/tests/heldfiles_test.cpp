// Held logs and the clearing beside them on file systems that lock otherwise than the local ones: where
// no lock is to be had, and where flock is carried out as a POSIX lock (NFS).
#include "flockstandin.h"
#include "platform/heldfiles.h"
#include "platform/paths.h"
#include "testenvironment.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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

// The clearing opens for writing only the regular file a name leads to: a pipe without a reader is
// removed without waiting, and a link is removed or kept as the file it leads to is held or not, the
// file itself staying where it is.
TEST(HeldFiles, AClearingOpensOnlyRegularFilesAndTakesLinksByWhatTheyLeadTo) {
  const std::string folder = caseFolder();
  const std::string pipe = joinPath(folder, "pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(removeUnlessHeld(pipe), HeldFileRemoval::Removed);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(pipe)));

  const std::string target = joinPath(lumtest::tempHome(), "linked.log");
  writeText(target, "linked\n");
  const std::string link = joinPath(folder, "link.log");
  std::filesystem::create_symlink(target, link);
  {
    HeldLogFile log;
    ASSERT_TRUE(log.open(target));
    EXPECT_EQ(removeUnlessHeld(link), HeldFileRemoval::Held);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
  EXPECT_EQ(removeUnlessHeld(link), HeldFileRemoval::Removed);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  EXPECT_EQ(readText(target), "linked\n");
}

}  // namespace
