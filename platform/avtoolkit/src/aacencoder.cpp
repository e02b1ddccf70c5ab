#include "avtoolkit/audiocodec.h"

#include "encodedframequeue.h"
#include "recordlogline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// AAC-LC over libavcodec's own encoder; every packet leaves with an ADTS header, so the stream can be
// cut and read frame by frame.
class LUMFaacCodec : public ILUMFaacCodec {
 public:
  LUMFaacCodec() : queue_(avframes::readAdtsHeader) {}

  const char* format() const override { return "aac"; }

  bool init(int sampleRate, int channels, int quality, int* inputSamples, int* maxOutputBytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    close();
    queue_.clear();
    sampleRate_ = sampleRate;
    channels_ = channels;
    quality_ = quality;
    if (!open()) return false;
    if (inputSamples) *inputSamples = context_->frame_size;
    // At most 6144 bits a channel per AAC frame; one call of a frame's samples can release two frames.
    if (maxOutputBytes) *maxOutputBytes = 2 * (768 * channels + 7);
    char line[128];
    std::snprintf(line, sizeof line, "aac %d Hz x%d %lld bit/s, %d samples a frame", sampleRate, channels,
                  static_cast<long long>(context_->bit_rate), context_->frame_size);
    avtoolkit::recordLog("aac", line);
    return true;
  }

  int encode(const int16_t* pcm, int samples, unsigned char* out, int outBytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pcm && samples > 0 && channels_ > 0) {
      if (!context_ && !open()) return queue_.take(out, outBytes);
      pending_.insert(pending_.end(), pcm, pcm + static_cast<size_t>(samples) * channels_);
      const size_t frameValues = static_cast<size_t>(context_->frame_size) * channels_;
      size_t used = 0;
      while (pending_.size() - used >= frameValues) {
        encodeFrame(pending_.data() + used, context_->frame_size);
        used += frameValues;
      }
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    }
    return queue_.take(out, outBytes);
  }

  void finish() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return;
    const int rest = static_cast<int>(pending_.size() / static_cast<size_t>(channels_));
    if (rest > 0) encodeFrame(pending_.data(), rest);
    pending_.clear();
    if (avcodec_send_frame(context_, nullptr) >= 0) drainPackets();
    close();
    avtoolkit::recordLog("aac", "finish");
  }

 private:
  bool open() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec || channels_ < 1 || channels_ > 2) return failed("no encoder for these channels");
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) return failed("out of memory");
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context_->sample_rate = sampleRate_;
    av_channel_layout_default(&context_->ch_layout, channels_);
    context_->bit_rate = static_cast<int64_t>(quality_ > 0 ? quality_ : 48) * 1000;
    context_->profile = FF_PROFILE_AAC_LOW;
    const int result = avcodec_open2(context_, codec, nullptr);
    if (result < 0) {
      char reason[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(result, reason, sizeof reason);
      return failed(reason);
    }
    return true;
  }

  bool failed(const char* why) {
    char line[192];
    std::snprintf(line, sizeof line, "init failed (%d Hz x%d): %s", sampleRate_, channels_, why);
    avtoolkit::recordLog("aac", line);
    close();
    return false;
  }

  void close() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
  }

  // One frame of interleaved 16-bit samples into the encoder, as planar floats.
  void encodeFrame(const int16_t* pcm, int samples) {
    av_frame_unref(frame_);
    frame_->nb_samples = samples;
    frame_->format = context_->sample_fmt;
    frame_->sample_rate = sampleRate_;
    av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) < 0) return;
    for (int c = 0; c < channels_; ++c) {
      float* plane = reinterpret_cast<float*>(frame_->extended_data[c]);
      for (int i = 0; i < samples; ++i) plane[i] = pcm[i * channels_ + c] / 32768.0f;
    }
    frame_->pts = nextPts_;
    nextPts_ += samples;
    if (avcodec_send_frame(context_, frame_) < 0) {
      avtoolkit::recordLog("aac", "encode failed");
      return;
    }
    drainPackets();
  }

  void drainPackets() {
    while (avcodec_receive_packet(context_, packet_) >= 0) {
      uint8_t header[7];
      if (avframes::writeAdtsHeader(sampleRate_, channels_, static_cast<size_t>(packet_->size), header)) {
        queue_.append(header, sizeof header);
        queue_.append(packet_->data, static_cast<size_t>(packet_->size));
      }
      av_packet_unref(packet_);
    }
  }

  std::mutex mutex_;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int sampleRate_ = 0;
  int channels_ = 0;
  int quality_ = 0;
  int64_t nextPts_ = 0;
  std::vector<int16_t> pending_;
  avtoolkit::EncodedFrameQueue queue_;
};

}  // namespace

extern "C" ILUMFaacCodec* LUMFaacCodecCreate() {
  static LUMFaacCodec* codec = new LUMFaacCodec;  // lives as long as the process
  return codec;
}
