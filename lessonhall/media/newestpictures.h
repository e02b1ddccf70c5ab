#pragma once

#include <QtGlobal>

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

// The newest picture of each uid that waits for the GUI thread. An engine thread puts each picture in and
// queues a call to the GUI thread only when put() says none of that uid was waiting; that call takes
// whatever is newest by then. However far the GUI thread falls behind, a uid has at most one picture and
// one call waiting, and the tile draws the uid's latest picture. At most kMaxUids uids wait at once;
// a picture of one more is dropped. Any thread may call any operation.
template <typename Picture>
class NewestPictures {
 public:
  static constexpr size_t kMaxUids = 64;

  // Keeps picture as uid's waiting one in place of an older one. True when none of uid was waiting: the
  // caller then queues the call that takes it. The older picture is freed outside the lock.
  bool put(qint64 uid, Picture picture) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_waiting.find(uid);
    if (it != m_waiting.end()) {
      std::swap(it->second, picture);
      return false;
    }
    if (m_waiting.size() >= kMaxUids) return false;
    m_waiting.emplace(uid, std::move(picture));
    return true;
  }

  // Moves uid's waiting picture into picture; false when none waits (taken already, or forgotten).
  bool take(qint64 uid, Picture& picture) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_waiting.find(uid);
    if (it == m_waiting.end()) return false;
    picture = std::move(it->second);
    m_waiting.erase(it);
    return true;
  }

  // Drops uid's waiting picture, so that the call queued for it draws nothing.
  void forget(qint64 uid) {
    Picture dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_waiting.find(uid);
    if (it == m_waiting.end()) return;
    dropped = std::move(it->second);
    m_waiting.erase(it);
  }

  int waiting() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_waiting.size());
  }

 private:
  mutable std::mutex m_lock;
  std::map<qint64, Picture> m_waiting;
};
