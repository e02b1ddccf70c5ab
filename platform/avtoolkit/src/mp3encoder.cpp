/*
 * Encodes 16-bit PCM to MP3 with LAME, with one process-wide codec object and every public call
 * under a single mutex. init records the rate, channels and bit rate, then opens a LAME handle.
 * encode feeds samples and hands out whole frames through the frame queue. finish flushes the last
 * frames and closes the handle, and the next samples make encode open a new handle with the same
 * settings. Frames that do not fit the caller's buffer wait in the queue.
 */
#include "avtoolkit/audiocodec.h"

#include "encodedframequeue.h"
#include "recordlogline.h"

#include <lame/lame.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// MP3 over LAME: constant bit rate, no tag frame, so the stream is nothing but audio frames.
class LUMMp3Codec : public ILUMMp3Codec {
 public:
  LUMMp3Codec() : queue_(avframes::readMp3Header) {}

  const char* format() const override { return "mp3"; }

  // Any open stream and any queued frames are dropped first. If LAME reports 576 samples a frame,
  // the bound given to the caller is 576 * 5 / 4 + 7200 = 7920 bytes.
  bool init(int sampleRate, int channels, int quality, int* inputSamples, int* maxOutputBytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    close();
    queue_.clear();
    sampleRate_ = sampleRate;
    channels_ = channels;
    quality_ = quality;
    if (!open()) return false;
    const int frameSamples = lame_get_framesize(lame_);
    if (inputSamples) *inputSamples = frameSamples;
    // LAME's own bound for one call: 1.25 bytes a sample plus 7200.
    if (maxOutputBytes) *maxOutputBytes = frameSamples * 5 / 4 + 7200;
    char line[128];
    std::snprintf(line, sizeof line, "mp3 %d Hz x%d %d kbit/s, %d samples a frame", sampleRate, channels,
                  lame_get_brate(lame_), frameSamples);
    avtoolkit::recordLog("mp3", line);
    return true;
  }

  // Null pcm or zero samples only hand out queued frames. This is how callers drain the stream
  // after finish.
  int encode(const int16_t* pcm, int samples, unsigned char* out, int outBytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // channels_ stays 0 until init has run, so samples given before init are ignored.
    if (pcm && samples > 0 && channels_ > 0) {
      // After finish the next samples start a stream of the same kind.
      if (!lame_ && !open()) return queue_.take(out, outBytes);
      // The scratch buffer is sized by LAME's bound for this call; 160 samples give 160 * 5 / 4 +
      // 7200 = 7400 bytes.
      buffer_.resize(static_cast<size_t>(samples) * 5 / 4 + 7200);
      const int written =
          channels_ == 1
              ? lame_encode_buffer(lame_, pcm, nullptr, samples, buffer_.data(), static_cast<int>(buffer_.size()))
              : lame_encode_buffer_interleaved(lame_, const_cast<short*>(pcm), samples, buffer_.data(),
                                               static_cast<int>(buffer_.size()));
      // A result of 0 means LAME is holding the samples until it has a whole frame.
      if (written > 0) {
        queue_.append(buffer_.data(), static_cast<size_t>(written));
      } else if (written < 0) {
        char line[64];
        std::snprintf(line, sizeof line, "encode failed: %d", written);
        avtoolkit::recordLog("mp3", line);
      }
    }
    return queue_.take(out, outBytes);
  }

  // With no open handle there is nothing to flush, and no finish line is logged.
  void finish() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!lame_) return;
    buffer_.resize(7200 * 2);
    const int written = lame_encode_flush(lame_, buffer_.data(), static_cast<int>(buffer_.size()));
    if (written > 0) queue_.append(buffer_.data(), static_cast<size_t>(written));
    close();
    avtoolkit::recordLog("mp3", "finish");
  }

 private:
  // The input and output rates are equal, so LAME does no resampling. A quality of 0 or less
  // selects 48 kbit/s. A channel count outside 1..2 closes the handle and fails, so each later
  // encode also fails to open and only hands out the queue.
  bool open() {
    lame_ = lame_init();
    if (!lame_) return false;
    lame_set_in_samplerate(lame_, sampleRate_);
    lame_set_out_samplerate(lame_, sampleRate_);
    lame_set_num_channels(lame_, channels_);
    lame_set_mode(lame_, channels_ == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame_, quality_ > 0 ? quality_ : 48);
    lame_set_VBR(lame_, vbr_off);
    lame_set_bWriteVbrTag(lame_, 0);
    if (channels_ < 1 || channels_ > 2 || lame_init_params(lame_) < 0) {
      char line[96];
      std::snprintf(line, sizeof line, "init failed: %d Hz x%d", sampleRate_, channels_);
      avtoolkit::recordLog("mp3", line);
      close();
      return false;
    }
    return true;
  }

  void close() {
    if (lame_) lame_close(lame_);
    lame_ = nullptr;
  }

  std::mutex mutex_;
  lame_global_flags* lame_ = nullptr;
  int sampleRate_ = 0;
  int channels_ = 0;
  int quality_ = 0;
  std::vector<unsigned char> buffer_;
  avtoolkit::EncodedFrameQueue queue_;
};

}  // namespace

extern "C" ILUMMp3Codec* LUMMp3CodecCreate() {
  // The first call creates the codec, and every later call returns that same object, which is
  // never deleted.
  static LUMMp3Codec* codec = new LUMMp3Codec;  // lives as long as the process
  return codec;
}
