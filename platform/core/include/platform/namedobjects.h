#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Named objects shared by the processes of one user: lock files, mutexes, shared memory and
// manual-reset events. Every object lives as a file in the per-user runtime folder (mode 0700), made
// with mode 0600, so names never reach another user. A name may hold any characters; it is turned
// into a file name of its own.
//
// Objects follow the lifetime of named kernel objects: a lock dies with its holder, and a mapping or an
// event exists while some process holds it open. One left behind by processes that ended without
// closing it (a crash included) is recognised at the next open and replaced by a fresh one.
namespace platform {

// The file of a named object: runtime folder + encoded name + suffix; empty without a runtime folder.
std::string namedObjectPath(const std::string& name, const std::string& suffix);

// An advisory lock (flock) on a file in the runtime folder. Locks of two LockFile objects exclude each
// other also inside one process; one object is not meant to be shared between threads.
class LockFile {
 public:
  enum class Mode { Shared, Exclusive };

  explicit LockFile(std::string name);
  // A lock file of its own kind beside an object of that name (suffix such as ".shm-users").
  LockFile(std::string name, std::string suffix);
  // A lock on a file the caller has open anywhere (a log), taken through a copy of its descriptor: it
  // lasts as long as this object, whoever closes the caller's. A descriptor that cannot be copied gives
  // a lock that is never taken.
  struct OpenFile {
    int descriptor;
  };
  explicit LockFile(OpenFile file);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Takes the lock, waiting at most timeoutMs (0: try once, negative: without limit). Taking it in the
  // other mode while held converts the lock. The file is made on first use.
  bool lock(Mode mode, int timeoutMs = -1);
  void unlock();
  bool held() const { return held_; }
  // Why the last lock failed: EWOULDBLOCK when another holder kept it, else the system's error.
  int error() const { return error_; }
  // Whether the locked file has lost its last name in the file system (someone removed it).
  bool fileRemoved() const;

  // True when some process (this one through another object included) holds a lock on that name.
  static bool isLocked(const std::string& name);

 private:
  bool openFile();

  std::string name_;
  std::string suffix_;
  int fd_ = -1;
  bool held_ = false;
  int error_ = 0;
};

// A mutex across processes and across the threads of this process. It is released when its holder
// ends, however it ends.
class NamedMutex {
 public:
  explicit NamedMutex(std::string name);
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits at most timeoutMs (negative: without limit); false when the time ran out or the lock file
  // cannot be made.
  bool lock(int timeoutMs = -1);
  void unlock();

 private:
  std::timed_mutex local_;
  LockFile file_;
};

// A named mapping of a fixed size, shared by every process that opens the same name.
class SharedMemory {
 public:
  using Initializer = std::function<void(void* data, size_t size)>;

  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens the mapping of that name, making it when no process holds it. The maker alone runs
  // initialize (on zero-filled memory), before any other process can see the mapping. False when the
  // mapping cannot be made or mapped, or when one of another size is in use; error() tells why.
  bool open(const std::string& name, size_t size, const Initializer& initialize = {});
  // Unmaps it; the last process to close a mapping removes it.
  void close();
  // The same for objects of another kind ("event"): names of different kinds never meet.
  bool openKind(const std::string& name, const std::string& kind, size_t size, const Initializer& initialize);

  bool isOpen() const { return data_ != nullptr; }
  bool created() const { return created_; }
  void* data() const { return data_; }
  size_t size() const { return size_; }
  int error() const { return error_; }

 private:
  std::string name_;
  std::string kind_;
  void* data_ = nullptr;
  size_t size_ = 0;
  bool created_ = false;
  int error_ = 0;
  // Held shared while the mapping is open; nobody holding it means nobody uses the mapping.
  std::unique_ptr<LockFile> users_;
};

// A named manual-reset event: set wakes every waiter and stays set until reset. A waiter also wakes
// for a set that a reset follows at once.
class NamedEvent {
 public:
  enum class WaitResult { Signalled, TimedOut, Failed };

  NamedEvent() = default;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Opens the event of that name, making it (with the given state) when no process holds it.
  bool open(const std::string& name, bool initiallySet = false);
  void close();
  bool isOpen() const { return memory_.isOpen(); }
  bool created() const { return memory_.created(); }
  int error() const { return memory_.error(); }

  bool set();
  bool reset();
  bool isSet() const;
  // Waits at most timeoutMs (negative: without limit).
  WaitResult wait(int timeoutMs = -1);

 private:
  uint32_t* word() const { return static_cast<uint32_t*>(memory_.data()); }

  SharedMemory memory_;
};

}  // namespace platform
