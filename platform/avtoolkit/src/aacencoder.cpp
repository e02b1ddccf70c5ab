/*
 * AAC-LC encoding for the toolkit, over libavcodec loaded at run time. The first open dlopens
 * libavcodec and libavutil and resolves a table of function pointers. An encoder is then opened on
 * the stored rate, channel count and bit rate. Samples fed to encode build up until there is a
 * whole encoder frame. Each frame is converted to planar floats and sent to the encoder. Every
 * packet that comes back gets an ADTS header and goes into the frame queue that encode and the
 * following calls empty. One mutex serialises init, encode and finish, and all three share the
 * encoder and its buffers.
 */
#include "avtoolkit/audiocodec.h"

#include "encodedframequeue.h"
#include "recordlogline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// libavcodec and libavutil are bound when the first encoder opens, not when a program using the toolkit
// starts: libavcodec brings some ninety libraries of codecs with it, whose loading and set-up cost each
// program's start tens of milliseconds, while only a speech recording ever encodes. The libraries stay
// for the rest of the process.
struct CodecFunctions {
  decltype(&avcodec_find_encoder) findEncoder = nullptr;
  decltype(&avcodec_alloc_context3) allocContext = nullptr;
  decltype(&avcodec_open2) open = nullptr;
  decltype(&avcodec_free_context) freeContext = nullptr;
  decltype(&avcodec_send_frame) sendFrame = nullptr;
  decltype(&avcodec_receive_packet) receivePacket = nullptr;
  decltype(&av_packet_alloc) packetAlloc = nullptr;
  decltype(&av_packet_free) packetFree = nullptr;
  decltype(&av_packet_unref) packetUnref = nullptr;
  decltype(&av_frame_alloc) frameAlloc = nullptr;
  decltype(&av_frame_free) frameFree = nullptr;
  decltype(&av_frame_unref) frameUnref = nullptr;
  decltype(&av_frame_get_buffer) frameGetBuffer = nullptr;
  decltype(&av_channel_layout_default) layoutDefault = nullptr;
  decltype(&av_channel_layout_copy) layoutCopy = nullptr;
  decltype(&av_strerror) strerror = nullptr;
  // True only when every symbol was found. The && chain stops at the first missing one, so the
  // pointers after it stay null.
  bool bound = false;
};

template <typename Function>
bool bindFunction(void* library, const char* name, Function* function) {
  *function = library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
  return *function != nullptr;
}

// The versions this file was built against: another major version has another interface.
const CodecFunctions& codecFunctions() {
  // A function-local static is built once, and C++ makes that first build thread-safe; a failed
  // load leaves bound false for the rest of the process, with no retry.
  static const CodecFunctions functions = [] {
    CodecFunctions f;
    // The names carry the major versions of the headers, so with another major version installed
    // the dlopen fails and bound stays false.
    void* codec = ::dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* util = ::dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    f.bound = bindFunction(codec, "avcodec_find_encoder", &f.findEncoder) &&
              bindFunction(codec, "avcodec_alloc_context3", &f.allocContext) &&
              bindFunction(codec, "avcodec_open2", &f.open) &&
              bindFunction(codec, "avcodec_free_context", &f.freeContext) &&
              bindFunction(codec, "avcodec_send_frame", &f.sendFrame) &&
              bindFunction(codec, "avcodec_receive_packet", &f.receivePacket) &&
              bindFunction(codec, "av_packet_alloc", &f.packetAlloc) &&
              bindFunction(codec, "av_packet_free", &f.packetFree) &&
              bindFunction(codec, "av_packet_unref", &f.packetUnref) &&
              bindFunction(util, "av_frame_alloc", &f.frameAlloc) &&
              bindFunction(util, "av_frame_free", &f.frameFree) &&
              bindFunction(util, "av_frame_unref", &f.frameUnref) &&
              bindFunction(util, "av_frame_get_buffer", &f.frameGetBuffer) &&
              bindFunction(util, "av_channel_layout_default", &f.layoutDefault) &&
              bindFunction(util, "av_channel_layout_copy", &f.layoutCopy) &&
              bindFunction(util, "av_strerror", &f.strerror);
    return f;
  }();
  return functions;
}

// AAC-LC over libavcodec's own encoder; every packet leaves with an ADTS header, so the stream can be
// cut and read frame by frame.
class LUMFaacCodec : public ILUMFaacCodec {
 public:
  // The queue is given the ADTS header reader, which is how it finds the frame boundaries it cuts
  // the output at.
  LUMFaacCodec() : queue_(avframes::readAdtsHeader) {}

  const char* format() const override { return "aac"; }

  bool init(int sampleRate, int channels, int quality, int* inputSamples, int* maxOutputBytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The previous encoder is closed and its waiting frames are dropped, so nothing from the last
    // stream leaks into the new one.
    close();
    queue_.clear();
    sampleRate_ = sampleRate;
    channels_ = channels;
    quality_ = quality;
    if (!open()) return false;
    // libavcodec sets frame_size only when the encoder opens, so this is read after open().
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
      // A null context means finish ran or an init failed. Samples reopen the encoder with the
      // last settings; if that fails, they are dropped and only the waiting frames go out.
      if (!context_ && !open()) return queue_.take(out, outBytes);
      // The product is taken in size_t, so a large sample count cannot overflow int.
      pending_.insert(pending_.end(), pcm, pcm + static_cast<size_t>(samples) * channels_);
      const size_t frameValues = static_cast<size_t>(context_->frame_size) * channels_;
      size_t used = 0;
      // With frame_size 1024 in stereo, 1500 samples give 3000 values: one frame of 2048 values is
      // encoded and 952 values (476 samples) wait.
      while (pending_.size() - used >= frameValues) {
        encodeFrame(pending_.data() + used, context_->frame_size);
        used += frameValues;
      }
      // The used values are erased once, after the loop, rather than shifting the buffer after
      // every frame.
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    }
    return queue_.take(out, outBytes);
  }

  void finish() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return;
    // Samples per channel still pending; they always number fewer than one frame.
    const int rest = static_cast<int>(pending_.size() / static_cast<size_t>(channels_));
    // The leftover goes in as one last, shorter frame.
    if (rest > 0) encodeFrame(pending_.data(), rest);
    pending_.clear();
    // A null frame switches the encoder to draining, which releases the packets it still holds.
    // They stay in the queue for the following encode calls.
    if (av().sendFrame(context_, nullptr) >= 0) drainPackets();
    // After the close, context_ is null, so the next init or encode with samples opens a fresh
    // encoder.
    close();
    avtoolkit::recordLog("aac", "finish");
  }

 private:
  static const CodecFunctions& av() { return codecFunctions(); }

  bool open() {
    // The major version is pasted into the message, so the log names the library the dlopen looked
    // for.
    if (!av().bound) return failed("libavcodec " AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR) " not found");
    const AVCodec* codec = av().findEncoder(AV_CODEC_ID_AAC);
    // Only mono and stereo are accepted.
    if (!codec || channels_ < 1 || channels_ > 2) return failed("no encoder for these channels");
    context_ = av().allocContext(codec);
    frame_ = av().frameAlloc();
    packet_ = av().packetAlloc();
    if (!context_ || !frame_ || !packet_) return failed("out of memory");
    // The encoder takes planar floats, the layout encodeFrame fills.
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context_->sample_rate = sampleRate_;
    av().layoutDefault(&context_->ch_layout, channels_);
    // A quality of 64 gives 64000 bit/s; zero or negative falls back to 48000.
    context_->bit_rate = static_cast<int64_t>(quality_ > 0 ? quality_ : 48) * 1000;
    // The low-complexity profile matches the profile field writeAdtsHeader puts on every packet.
    context_->profile = FF_PROFILE_AAC_LOW;
    const int result = av().open(context_, codec, nullptr);
    if (result < 0) {
      char reason[AV_ERROR_MAX_STRING_SIZE] = {};
      av().strerror(result, reason, sizeof reason);
      return failed(reason);
    }
    return true;
  }

  // It always returns false, so open can end with return failed(...); the close frees whatever was
  // already allocated.
  bool failed(const char* why) {
    char line[192];
    std::snprintf(line, sizeof line, "init failed (%d Hz x%d): %s", sampleRate_, channels_, why);
    avtoolkit::recordLog("aac", line);
    close();
    return false;
  }

  void close() {
    // Without the bound table the free functions are null and nothing was allocated.
    if (!av().bound) return;
    // The libavcodec free calls take the pointer's address and reset it to null, so a repeated
    // close does nothing and a null context_ marks a closed encoder.
    av().freeContext(&context_);
    av().frameFree(&frame_);
    av().packetFree(&packet_);
  }

  // One frame of interleaved 16-bit samples into the encoder, as planar floats.
  void encodeFrame(const int16_t* pcm, int samples) {
    // The buffer of the previous frame is released before a new one is allocated for this frame.
    av().frameUnref(frame_);
    frame_->nb_samples = samples;
    frame_->format = context_->sample_fmt;
    frame_->sample_rate = sampleRate_;
    av().layoutCopy(&frame_->ch_layout, &context_->ch_layout);
    // If no buffer is allocated, the frame is not sent and nextPts_ does not advance.
    if (av().frameGetBuffer(frame_, 0) < 0) return;
    for (int c = 0; c < channels_; ++c) {
      float* plane = reinterpret_cast<float*>(frame_->extended_data[c]);
      // Dividing by 32768 maps the 16-bit range onto -1.0 to just below 1.0; 16384 becomes 0.5.
      for (int i = 0; i < samples; ++i) plane[i] = pcm[i * channels_ + c] / 32768.0f;
    }
    // Timestamps count samples per channel, each frame starting where the last ended.
    frame_->pts = nextPts_;
    nextPts_ += samples;
    if (av().sendFrame(context_, frame_) < 0) {
      avtoolkit::recordLog("aac", "encode failed");
      return;
    }
    drainPackets();
  }

  void drainPackets() {
    // The loop ends when the encoder reports that no packet is ready or that draining is done.
    while (av().receivePacket(context_, packet_) >= 0) {
      uint8_t header[7];
      // A 371-byte packet gets a header naming a 378-byte frame. A packet whose header cannot be
      // written (rate not in the ADTS table, or frame over 8191 bytes) is dropped.
      if (avframes::writeAdtsHeader(sampleRate_, channels_, static_cast<size_t>(packet_->size), header)) {
        queue_.append(header, sizeof header);
        queue_.append(packet_->data, static_cast<size_t>(packet_->size));
      }
      av().packetUnref(packet_);
    }
  }

  // Guards every member below; each public method locks it for its whole run.
  std::mutex mutex_;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int sampleRate_ = 0;
  int channels_ = 0;
  int quality_ = 0;
  int64_t nextPts_ = 0;
  // Interleaved samples held back until they fill a whole frame.
  std::vector<int16_t> pending_;
  avtoolkit::EncodedFrameQueue queue_;
};

}  // namespace

extern "C" ILUMFaacCodec* LUMFaacCodecCreate() {
  // Created on the first call, thread-safely by C++ rules; every later call returns the same
  // object.
  static LUMFaacCodec* codec = new LUMFaacCodec;  // lives as long as the process
  return codec;
}
