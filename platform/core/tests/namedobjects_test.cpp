#include "platform/heldfiles.h"
#include "platform/namedobjects.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "testenvironment.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace platform;

namespace {

std::string child() { return joinPath(lumtest::binaryDir(), "lum_namedobjects_child"); }

// A helper process that keeps running until the test kills it.
class HeldChild {
 public:
  HeldChild(const std::string& command, const std::string& name) {
    ready_ = joinPath(lumtest::tempHome(), "ready-" + std::to_string(++counter_));
    std::vector<std::string> texts = {child(), command, name, ready_};
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~HeldChild() { crash(); }

  // Waits until the child holds its object.
  bool waitReady() {
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      if (std::filesystem::exists(ready_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Ends the child the hard way: nothing of its own is cleaned up.
  void crash() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  static inline int counter_ = 0;
  pid_t pid_ = 0;
  std::string ready_;
};

std::string uniqueName(const std::string& base) { return base + "-" + std::to_string(::getpid()); }

TEST(SharedMemory, OnlyTheMakerInitialisesAndOthersShareTheBytes) {
  const std::string name = uniqueName("Shared");
  int initialised = 0;
  auto initialise = [&](void* data, size_t size) {
    ++initialised;
    std::memset(data, '0', size);
  };
  SharedMemory first, second;
  ASSERT_TRUE(first.open(name, 128, initialise));
  EXPECT_TRUE(first.created());
  ASSERT_TRUE(second.open(name, 128, initialise));
  EXPECT_FALSE(second.created());
  EXPECT_EQ(initialised, 1);
  EXPECT_EQ(static_cast<char*>(second.data())[0], '0');
  static_cast<char*>(first.data())[5] = 'q';
  EXPECT_EQ(static_cast<char*>(second.data())[5], 'q');

  // A mapping in use keeps its size: another size is refused, not silently truncated.
  SharedMemory other;
  EXPECT_FALSE(other.open(name, 256));
  EXPECT_EQ(other.error(), EINVAL);

  struct stat info {};
  std::string file = namedObjectPath(name, ".shm");
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_uid, ::getuid());
  EXPECT_EQ(file.rfind(runtimeDirectory() + "/", 0), 0u);

  // Once the last holder closes it, the next open makes a fresh one.
  first.close();
  second.close();
  EXPECT_FALSE(std::filesystem::exists(file));
  SharedMemory again;
  ASSERT_TRUE(again.open(name, 128, initialise));
  EXPECT_TRUE(again.created());
  EXPECT_EQ(static_cast<char*>(again.data())[5], '0');
}

TEST(SharedMemory, AMappingOfACrashedProcessIsReplaced) {
  const std::string name = uniqueName("Crashed");
  {
    HeldChild holder("hold-mapping", name);
    ASSERT_TRUE(holder.waitReady());
    SharedMemory shared;
    ASSERT_TRUE(shared.open(name, 64));
    EXPECT_FALSE(shared.created());  // the living child made it
    EXPECT_EQ(static_cast<char*>(shared.data())[10], 'X');
    shared.close();
    holder.crash();
  }
  SharedMemory fresh;
  ASSERT_TRUE(fresh.open(name, 64));
  EXPECT_TRUE(fresh.created());
  EXPECT_EQ(static_cast<char*>(fresh.data())[10], 0);
  fresh.close();

  // A process that ends without closing leaves the file behind; it is recognised as unused.
  RunResult left = runProcess(child(), {"leave-mapping", name}, 10000);
  ASSERT_TRUE(left.finished);
  ASSERT_EQ(left.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(namedObjectPath(name, ".shm")));
  SharedMemory replaced;
  ASSERT_TRUE(replaced.open(name, 64));
  EXPECT_TRUE(replaced.created());
  EXPECT_EQ(static_cast<char*>(replaced.data())[10], 0);
}

TEST(SharedMemory, ALeftoverFileOfAnotherSizeIsReplacedWhenUnused) {
  const std::string name = uniqueName("Leftover");
  std::string file = namedObjectPath(name, ".shm");
  std::ofstream(file) << "stale bytes of some earlier run";
  SharedMemory memory;
  ASSERT_TRUE(memory.open(name, 16));
  EXPECT_TRUE(memory.created());
  EXPECT_EQ(std::string(static_cast<char*>(memory.data()), 5), std::string(5, '\0'));
}

TEST(NamedObjects, NamesStayInsideTheRuntimeFolderAndKindsNeverMeet) {
  const std::string folder = runtimeDirectory() + "/";
  for (std::string name : std::vector<std::string>{"../escape", "a/b", "/abs", ".hidden", "name with blanks", std::string(300, 'n'),
                           std::string("\xe4\xb8\xad", 3)}) {
    std::string path = namedObjectPath(name, ".lock");
    EXPECT_EQ(path.rfind(folder, 0), 0u) << name;
    EXPECT_EQ(path.find('/', folder.size()), std::string::npos) << name;
    EXPECT_LT(path.size() - folder.size(), 200u) << name;
  }
  EXPECT_NE(namedObjectPath("a/b", ""), namedObjectPath("a%2Fb", ""));
  EXPECT_NE(namedObjectPath(std::string(300, 'n'), ""), namedObjectPath(std::string(301, 'n'), ""));
  EXPECT_EQ(namedObjectPath("", ".lock"), "");

  const std::string name = uniqueName("Kinds");
  NamedEvent event;
  SharedMemory memory;
  ASSERT_TRUE(event.open(name));
  ASSERT_TRUE(memory.open(name, 64));
  EXPECT_TRUE(event.created());
  EXPECT_TRUE(memory.created());
  EXPECT_FALSE(SharedMemory().open("", 64));
}

TEST(NamedMutex, ExcludesOtherHoldersAndDiesWithItsHolder) {
  const std::string name = uniqueName("Mutex");
  NamedMutex a(name), b(name);
  ASSERT_TRUE(a.lock());
  EXPECT_FALSE(b.lock(0));
  EXPECT_FALSE(b.lock(30));
  // One object shared by threads excludes them too.
  bool otherThreadGotIt = true;
  std::thread([&] { otherThreadGotIt = a.lock(0); }).join();
  EXPECT_FALSE(otherThreadGotIt);
  a.unlock();
  ASSERT_TRUE(b.lock(0));
  b.unlock();

  HeldChild holder("hold-mutex", name);
  ASSERT_TRUE(holder.waitReady());
  EXPECT_FALSE(a.lock(0));
  holder.crash();
  EXPECT_TRUE(a.lock(5000));
  a.unlock();

  struct stat info {};
  ASSERT_EQ(::stat(namedObjectPath(name, ".lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LockFile, SharedHoldersAnnounceThemselves) {
  const std::string name = uniqueName("Presence");
  EXPECT_FALSE(LockFile::isLocked(name));
  LockFile one(name), two(name);
  ASSERT_TRUE(one.lock(LockFile::Mode::Shared, 0));
  ASSERT_TRUE(two.lock(LockFile::Mode::Shared, 0));
  EXPECT_TRUE(LockFile::isLocked(name));
  one.unlock();
  EXPECT_TRUE(LockFile::isLocked(name));
  two.unlock();
  EXPECT_FALSE(LockFile::isLocked(name));
}

TEST(NamedEvent, ManualResetAcrossObjectsAndProcesses) {
  const std::string name = uniqueName("Event");
  NamedEvent event, same;
  ASSERT_TRUE(event.open(name));
  ASSERT_TRUE(same.open(name, true));  // an existing event keeps its state
  EXPECT_FALSE(same.created());
  EXPECT_FALSE(same.isSet());
  EXPECT_EQ(same.wait(0), NamedEvent::WaitResult::TimedOut);
  EXPECT_EQ(same.wait(20), NamedEvent::WaitResult::TimedOut);

  ASSERT_TRUE(event.set());
  // Stays set for every waiter until reset.
  EXPECT_EQ(same.wait(0), NamedEvent::WaitResult::Signalled);
  EXPECT_EQ(same.wait(-1), NamedEvent::WaitResult::Signalled);
  ASSERT_TRUE(same.reset());
  EXPECT_FALSE(event.isSet());

  // A waiter on another thread wakes for a set through another object.
  NamedEvent::WaitResult seen = NamedEvent::WaitResult::Failed;
  std::thread waiter([&] { seen = same.wait(-1); });
  event.set();
  waiter.join();
  EXPECT_EQ(seen, NamedEvent::WaitResult::Signalled);
  event.reset();

  // Another process sets it; another process waits for it.
  RunResult setter = runProcess(child(), {"set-event", name}, 10000);
  ASSERT_TRUE(setter.finished);
  EXPECT_EQ(setter.exitCode, 0);
  EXPECT_TRUE(event.isSet());
  event.reset();
  RunResult timedOut = runProcess(child(), {"wait-event", name, "50"}, 10000);
  EXPECT_EQ(timedOut.exitCode, 1);
  std::thread otherWaiter([&] {
    RunResult waited = runProcess(child(), {"wait-event", name, "20000"}, 30000);
    EXPECT_EQ(waited.exitCode, 0);
  });
  event.set();
  otherWaiter.join();

  // The event of processes that are gone starts again in its initial state.
  event.close();
  same.close();
  NamedEvent fresh;
  ASSERT_TRUE(fresh.open(name, true));
  EXPECT_TRUE(fresh.created());
  EXPECT_TRUE(fresh.isSet());
}

// A log that another process writes keeps its name while that process has it open; once the writer has
// gone (its files closed, however it ended) a clearing of the folder removes it.
TEST(HeldFiles, AFileAnotherProcessWritesStaysUntilItsWriterHasClosedIt) {
  const std::string path = joinPath(lumtest::tempHome(), uniqueName("held") + ".log");
  HeldChild writer("write-held", path);
  ASSERT_TRUE(writer.waitReady());
  EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Held);
  EXPECT_TRUE(std::filesystem::exists(path));
  writer.crash();
  EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Removed);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Failed);
}

// The hold lasts as long as the lock, whoever closes the writer's own descriptor; a file that a clearing
// removed between its opening and the hold is no file to write to, and the writer is told so.
TEST(HeldFiles, AHoldKeepsItsFileAndRefusesOneRemovedBeforeIt) {
  const std::string path = joinPath(lumtest::tempHome(), uniqueName("hold") + ".log");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(holdWrittenFile(fd, 0), nullptr);
  ::close(fd);

  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::unique_ptr<LockFile> hold = holdWrittenFile(fd, 0);
  ::close(fd);
  ASSERT_NE(hold, nullptr);
  EXPECT_TRUE(hold->held());
  EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Held);
  hold.reset();
  EXPECT_EQ(removeUnlessHeld(path), HeldFileRemoval::Removed);
}

}  // namespace
