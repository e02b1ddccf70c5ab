// Writes the launcher's test sounds at build time: a short chime as AAC in ADTS frames, through
// libavcodec's own AAC encoder. makesound <file> <frequency Hz> <milliseconds>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kSampleRateIndex = 4;  // 44100 Hz in the ADTS table
constexpr int kChannels = 1;

// Prefixes each packet with a 7-byte ADTS header. The 13-bit length includes the header: a
// 200-byte packet gives 207, stored as 207>>11 = 0, (207>>3)&0xFF = 25 and (207&7)<<5 = 224.
void writeAdtsFrame(std::ofstream& out, const AVPacket* packet) {
  const int length = packet->size + 7;
  const unsigned char header[7] = {
      0xFF, 0xF1,  // sync word, MPEG-4, layer 0, no CRC
      static_cast<unsigned char>(((FF_PROFILE_AAC_LOW) << 6) | (kSampleRateIndex << 2) | (kChannels >> 2)),
      static_cast<unsigned char>(((kChannels & 3) << 6) | (length >> 11)),
      static_cast<unsigned char>((length >> 3) & 0xFF),
      static_cast<unsigned char>(((length & 7) << 5) | 0x1F),
      0xFC};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(packet->data), packet->size);
}

// EAGAIN (more input needed) and EOF (flush done) end the loop successfully. Any other negative
// result fails. Unreferencing frees the packet for reuse.
bool drain(AVCodecContext* context, AVPacket* packet, std::ofstream& out) {
  for (;;) {
    const int result = avcodec_receive_packet(context, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    writeAdtsFrame(out, packet);
    av_packet_unref(packet);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: makesound <file> <frequency Hz> <milliseconds>\n");
    return 2;
  }
  const double frequency = std::atof(argv[2]);
  // For example, 500 ms gives 22050 samples.
  const long totalSamples = std::atol(argv[3]) * kSampleRate / 1000;

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!context) return 1;
  context->sample_rate = kSampleRate;
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->bit_rate = 64000;
  context->profile = FF_PROFILE_AAC_LOW;
  av_channel_layout_default(&context->ch_layout, kChannels);
  if (avcodec_open2(context, codec, nullptr) < 0) return 1;

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = out && frame && packet;
  long position = 0;
  while (ok && position < totalSamples) {
    // av_frame_unref at the end of each pass clears these fields and the buffer, so they are set
    // again for every frame.
    frame->nb_samples = context->frame_size;
    frame->format = context->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    auto* samples = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i, ++position) {
      // A tone that fades in and out, silent past the end.
      const double t = static_cast<double>(position) / kSampleRate;
      // A half sine: 0 at the start, 1 midway, 0 at the end. Samples of the final whole frame past
      // totalSamples stay silent.
      const double envelope = position < totalSamples ? std::sin(M_PI * position / totalSamples) : 0.0;
      samples[i] = static_cast<float>(0.3 * envelope * std::sin(2 * M_PI * frequency * t));
    }
    // position already points past this frame, so the timestamp is the frame's first sample index.
    frame->pts = position - frame->nb_samples;
    ok = avcodec_send_frame(context, frame) >= 0 && drain(context, packet, out);
    av_frame_unref(frame);
  }
  // A null frame starts draining, which writes held-back packets until EOF.
  ok = ok && avcodec_send_frame(context, nullptr) >= 0 && drain(context, packet, out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  out.close();
  // Checking the stream after closing also catches a failed last write.
  return ok && out ? 0 : 1;
}
