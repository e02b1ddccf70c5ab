/*
 * Decodes each sender's packed I420 pictures on a thread of its own and passes the frames to one
 * sink. push copies a packet and queues it on its uid's worker, starting that worker's thread on
 * the first picture; the thread pops pictures in order, unpacks each and calls the sink. mutex_
 * guards the worker map and the drop count, and each worker's mutex guards its queue and stopping
 * flag, taken after mutex_ when both are held.
 */
#include "rtcsim/videodecoders.h"

namespace rtcsim {

VideoDecoders::VideoDecoders(Sink sink, size_t maxWaiting) : sink_(std::move(sink)), maxWaiting_(maxWaiting) {}

VideoDecoders::~VideoDecoders() { stopAll(); }

void VideoDecoders::push(uint32_t uid, const VideoPacket& packet) {
  // The copy is made before any lock is taken, since packet.planes need only live through this
  // call.
  Picture picture;
  picture.packed.assign(packet.planes, packet.planes + packedI420Size(packet.width, packet.height));
  picture.width = packet.width;
  picture.height = packet.height;
  picture.stream = packet.stream;
  picture.frameNumber = packet.frameNumber;
  picture.captureMs = packet.captureMs;
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<Worker>& worker = workers_[uid];
  if (!worker) {
    worker = std::make_unique<Worker>();
    Worker* raw = worker.get();
    // The Worker is held on the heap, so this pointer stays valid while the map changes, until the
    // thread is joined.
    raw->thread = std::thread([this, uid, raw] { run(uid, *raw); });
  }
  std::lock_guard<std::mutex> workerLock(worker->mutex);
  // A full queue loses its oldest picture so that the newest one gets in.
  if (worker->waiting.size() >= maxWaiting_) {
    worker->waiting.pop_front();
    ++dropped_;
  }
  worker->waiting.push_back(std::move(picture));
  worker->wake.notify_one();
}

void VideoDecoders::run(uint32_t uid, Worker& worker) {
  for (;;) {
    Picture picture;
    {
      std::unique_lock<std::mutex> lock(worker.mutex);
      worker.wake.wait(lock, [&] { return worker.stopping || !worker.waiting.empty(); });
      // Pictures still queued when a stop arrives are discarded, not delivered.
      if (worker.stopping) return;
      picture = std::move(worker.waiting.front());
      worker.waiting.pop_front();
    }
    I420Frame frame = I420Frame::fromPacked(picture.packed.data(), picture.width, picture.height);
    frame.renderTimeMs = static_cast<int64_t>(picture.captureMs);
    // The sink runs outside the worker's lock, on this worker's thread.
    sink_(uid, frame, picture.stream, picture.frameNumber);
  }
}

void VideoDecoders::remove(uint32_t uid) {
  std::unique_ptr<Worker> worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = workers_.find(uid);
    if (it == workers_.end()) return;
    worker = std::move(it->second);
    workers_.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(worker->mutex);
    worker->stopping = true;
    worker->wake.notify_one();
  }
  worker->thread.join();
}

void VideoDecoders::stopAll() {
  std::map<uint32_t, std::unique_ptr<Worker>> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& [uid, worker] : workers) {
    std::lock_guard<std::mutex> lock(worker->mutex);
    worker->stopping = true;
    worker->wake.notify_one();
  }
  for (auto& [uid, worker] : workers) worker->thread.join();
}

uint64_t VideoDecoders::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace rtcsim
