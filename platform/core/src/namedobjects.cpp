#include "platform/namedobjects.h"

#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kLongestEncodedName = 160;

uint64_t fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string hex(uint64_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = kDigits[value & 15];
    value >>= 4;
  }
  return text;
}

// Letters, digits, '_', '-' and (not first) '.' stay; every other byte becomes %XX, so no name can
// climb out of the folder or clash with another after encoding. Very long names keep a prefix and a
// hash of the whole.
std::string encodeName(const std::string& name) {
  std::string encoded;
  for (unsigned char c : name) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                c == '-' || (c == '.' && !encoded.empty());
    if (keep) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex(c, 2);
    }
  }
  if (encoded.size() > kLongestEncodedName) encoded = encoded.substr(0, 120) + "~" + hex(fnv1a(name), 16);
  return encoded;
}

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

bool ownedPrivateFile(int fd, size_t size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0 &&
         static_cast<size_t>(info.st_size) == size;
}

long futex(uint32_t* word, int op, uint32_t value, const timespec* timeout) {
  return ::syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

}  // namespace

std::string namedObjectPath(const std::string& name, const std::string& suffix) {
  if (name.empty()) return std::string();
  std::string folder = runtimeDirectory();
  if (folder.empty()) return std::string();
  return joinPath(folder, encodeName(name) + suffix);
}

// ---- LockFile ----

LockFile::LockFile(std::string name) : LockFile(std::move(name), ".lock") {}

LockFile::LockFile(std::string name, std::string suffix) : name_(std::move(name)), suffix_(std::move(suffix)) {}

LockFile::LockFile(OpenFile file) {
  // A copy shares the open file, and with it the lock; closing on exec keeps it from children.
  if (file.descriptor >= 0) fd_ = ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0);
}

LockFile::~LockFile() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool LockFile::openFile() {
  if (fd_ >= 0) return true;
  std::string path = namedObjectPath(name_, suffix_);
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

bool LockFile::lock(Mode mode, int timeoutMs) {
  error_ = 0;
  if (!openFile()) {
    error_ = errno;
    return false;
  }
  const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
  bool converting = held_;
  if (timeoutMs < 0) {
    while (::flock(fd_, operation) != 0) {
      if (errno != EINTR) {
        error_ = errno;
        unlock();
        return false;
      }
    }
    held_ = true;
    return true;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd_, operation | LOCK_NB) == 0) {
      held_ = true;
      return true;
    }
    error_ = errno == EINTR ? EWOULDBLOCK : errno;
    if (error_ != EWOULDBLOCK) break;
    int left = remainingMs(deadline);
    if (left == 0) break;
    std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(left)));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  // A conversion that fails may already have dropped the lock held before: make the state plain.
  if (converting) {
    int error = error_;
    unlock();
    error_ = error;
  }
  return false;
}

void LockFile::unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  held_ = false;
}

bool LockFile::fileRemoved() const {
  struct stat info {};
  return fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_nlink == 0;
}

bool LockFile::isLocked(const std::string& name) {
  LockFile probe(name);
  if (!probe.openFile()) return false;
  if (!probe.lock(Mode::Exclusive, 0)) return probe.error() == EWOULDBLOCK;
  probe.unlock();
  return false;
}

// ---- NamedMutex ----

NamedMutex::NamedMutex(std::string name) : file_(std::move(name)) {}

bool NamedMutex::lock(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  if (timeoutMs < 0) {
    local_.lock();
  } else if (!local_.try_lock_until(deadline)) {
    return false;
  }
  if (!file_.lock(LockFile::Mode::Exclusive, timeoutMs < 0 ? -1 : remainingMs(deadline))) {
    local_.unlock();
    return false;
  }
  return true;
}

void NamedMutex::unlock() {
  file_.unlock();
  local_.unlock();
}

// ---- SharedMemory ----

SharedMemory::~SharedMemory() { close(); }

bool SharedMemory::open(const std::string& name, size_t size, const Initializer& initialize) {
  return openKind(name, "shm", size, initialize);
}

bool SharedMemory::openKind(const std::string& name, const std::string& kind, size_t size,
                            const Initializer& initialize) {
  close();
  error_ = 0;
  created_ = false;
  const std::string dataPath = namedObjectPath(name, "." + kind);
  if (size == 0 || dataPath.empty()) {
    error_ = size == 0 ? EINVAL : ENOENT;
    return false;
  }
  // The guard makes "is anybody using it, else replace it" one step for all processes.
  LockFile guard(name, "." + kind + "-guard");
  auto users = std::make_unique<LockFile>(name, "." + kind + "-users");
  if (!guard.lock(LockFile::Mode::Exclusive)) {
    error_ = guard.error();
    return false;
  }
  bool unused = users->lock(LockFile::Mode::Exclusive, 0);
  if (!unused && users->error() != EWOULDBLOCK) {
    error_ = users->error();
    return false;
  }
  int fd = -1;
  bool made = false;
  if (unused) {
    // Nobody holds it: whatever file is there was left by processes that are gone.
    ::unlink(dataPath.c_str());
    fd = ::open(dataPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    made = true;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      error_ = errno;
      ::close(fd);
      ::unlink(dataPath.c_str());
      return false;
    }
  } else {
    fd = ::open(dataPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    if (!ownedPrivateFile(fd, size)) {
      error_ = EINVAL;
      ::close(fd);
      return false;
    }
  }
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int mapError = errno;
  ::close(fd);
  if (data == MAP_FAILED) {
    error_ = mapError;
    if (made) ::unlink(dataPath.c_str());
    return false;
  }
  if (made && initialize) initialize(data, size);
  if (!users->lock(LockFile::Mode::Shared)) {
    error_ = users->error();
    ::munmap(data, size);
    if (made) ::unlink(dataPath.c_str());
    return false;
  }
  name_ = name;
  kind_ = kind;
  data_ = data;
  size_ = size;
  created_ = made;
  users_ = std::move(users);
  return true;
}

void SharedMemory::close() {
  if (!data_) return;
  ::munmap(data_, size_);
  data_ = nullptr;
  LockFile guard(name_, "." + kind_ + "-guard");
  bool guarded = guard.lock(LockFile::Mode::Exclusive);
  users_->unlock();
  // The last one out removes the mapping, as the system does with a named mapping.
  if (guarded && users_->lock(LockFile::Mode::Exclusive, 0)) {
    ::unlink(namedObjectPath(name_, "." + kind_).c_str());
    users_->unlock();
  }
  users_.reset();
  size_ = 0;
  created_ = false;
}

// ---- NamedEvent ----
// One 32-bit word: bit 0 is the state, the bits above count the sets, so that a waiter that sees the
// count move knows a set happened even when a reset followed before it woke.

bool NamedEvent::open(const std::string& name, bool initiallySet) {
  return memory_.openKind(name, "event", sizeof(uint32_t), [initiallySet](void* data, size_t) {
    __atomic_store_n(static_cast<uint32_t*>(data), initiallySet ? 1u : 0u, __ATOMIC_RELEASE);
  });
}

void NamedEvent::close() { memory_.close(); }

bool NamedEvent::set() {
  uint32_t* w = word();
  if (!w) return false;
  uint32_t current = __atomic_load_n(w, __ATOMIC_ACQUIRE);
  uint32_t next;
  do {
    next = (((current >> 1) + 1) << 1) | 1u;
  } while (!__atomic_compare_exchange_n(w, &current, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  futex(w, FUTEX_WAKE, INT_MAX, nullptr);
  return true;
}

bool NamedEvent::reset() {
  uint32_t* w = word();
  if (!w) return false;
  __atomic_fetch_and(w, ~1u, __ATOMIC_ACQ_REL);
  return true;
}

bool NamedEvent::isSet() const {
  uint32_t* w = word();
  return w && (__atomic_load_n(w, __ATOMIC_ACQUIRE) & 1u) != 0;
}

NamedEvent::WaitResult NamedEvent::wait(int timeoutMs) {
  uint32_t* w = word();
  if (!w) return WaitResult::Failed;
  const uint32_t first = __atomic_load_n(w, __ATOMIC_ACQUIRE);
  if (first & 1u) return WaitResult::Signalled;
  if (timeoutMs == 0) return WaitResult::TimedOut;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  uint32_t current = first;
  for (;;) {
    timespec slice{};
    const timespec* limit = nullptr;
    if (timeoutMs > 0) {
      int left = remainingMs(deadline);
      if (left == 0) return WaitResult::TimedOut;
      slice.tv_sec = left / 1000;
      slice.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
      limit = &slice;
    }
    if (futex(w, FUTEX_WAIT, current, limit) != 0 && errno != EAGAIN && errno != EINTR && errno != ETIMEDOUT) {
      return WaitResult::Failed;
    }
    current = __atomic_load_n(w, __ATOMIC_ACQUIRE);
    if ((current & 1u) || (current >> 1) != (first >> 1)) return WaitResult::Signalled;
  }
}

}  // namespace platform
