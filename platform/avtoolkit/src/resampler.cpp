#include "avtoolkit/audioresample.h"

#include "recordlogline.h"

#include <soxr.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One soxr stream of 16-bit interleaved PCM. Output the caller has no room for is kept and comes out
// first at the next call, so no sample is lost.
class DTAudioResample : public IDTAudioResample {
 public:
  ~DTAudioResample() override { close(); }

  int toMono(const int16_t* in, int samples, int16_t* out) override {
    if (!in || !out || samples <= 0) return 0;
    for (int i = 0; i < samples; ++i) {
      out[i] = static_cast<int16_t>((static_cast<int>(in[2 * i]) + static_cast<int>(in[2 * i + 1])) / 2);
    }
    return samples;
  }

  int init(int inRate, int outRate, int channels) override {
    if (inRate <= 0 || outRate <= 0 || channels <= 0 || channels > 8) return -1;
    if (stream_ && inRate == inRate_ && outRate == outRate_ && channels == channels_) return 0;
    close();
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // 16-bit precision, minimum phase and a pass band up to 80 % of the lower Nyquist rate keep the
    // stream's delay at a few milliseconds, inside one recorded frame; speech lies well below that band.
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ | SOXR_MINIMUM_PHASE, 0);
    quality.passband_end = 0.8;
    // Small transform blocks: soxr hands out output a block at a time, and a block must stay shorter than
    // a recorded frame, or the stream would trail the microphone by tens of milliseconds.
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    runtime.log2_min_dft_size = 6;
    runtime.log2_large_dft_size = 8;
    soxr_error_t error = nullptr;
    stream_ = soxr_create(inRate, outRate, static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
    if (!stream_ || error) {
      char line[160];
      std::snprintf(line, sizeof line, "resampler %d -> %d x%d failed: %s", inRate, outRate, channels,
                    error ? error : "no stream");
      avtoolkit::recordLog("resample", line);
      close();
      return -1;
    }
    inRate_ = inRate;
    outRate_ = outRate;
    channels_ = channels;
    return 0;
  }

  int resample(const int16_t* in, int samples, int16_t* out, int outBytes) override {
    if (!stream_) return -1;
    if (in && samples > 0) pending_.insert(pending_.end(), in, in + static_cast<size_t>(samples) * channels_);
    const size_t channels = static_cast<size_t>(channels_);
    if (!pending_.empty()) {
      // soxr works in blocks and hands out a block only where it fits, so it gets room for more than one
      // block; what the caller has no room for waits here, in order.
      const size_t frames = pending_.size() / channels;
      const size_t room = frames * static_cast<size_t>(outRate_) / static_cast<size_t>(inRate_) + 4096;
      const size_t ready = ready_.size();
      ready_.resize(ready + room * channels);
      size_t consumed = 0;
      size_t produced = 0;
      const soxr_error_t error =
          soxr_process(stream_, pending_.data(), frames, &consumed, ready_.data() + ready, room, &produced);
      ready_.resize(ready + produced * channels);
      if (error) {
        avtoolkit::recordLog("resample", error);
        return -1;
      }
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed * channels));
    }
    if (!out || outBytes <= 0) return 0;
    const size_t wanted = static_cast<size_t>(outBytes) / (sizeof(int16_t) * channels);
    const size_t given = std::min(wanted, ready_.size() / channels);
    std::copy(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(given * channels), out);
    ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(given * channels));
    return static_cast<int>(given);
  }

 private:
  void close() {
    if (stream_) soxr_delete(stream_);
    stream_ = nullptr;
    pending_.clear();
    ready_.clear();
    inRate_ = outRate_ = channels_ = 0;
  }

  soxr_t stream_ = nullptr;
  int inRate_ = 0;
  int outRate_ = 0;
  int channels_ = 0;
  std::vector<int16_t> pending_;  // input soxr has not taken yet
  std::vector<int16_t> ready_;    // output the caller had no room for
};

}  // namespace

extern "C" {

IDTAudioResample* DTSDKCreate() { return new DTAudioResample; }

void DTSDKDestory(IDTAudioResample** resampler) {
  if (!resampler) return;
  delete *resampler;
  *resampler = nullptr;
}

}  // extern "C"
