// Writes the programs' short sounds at build time: a chime of one or more notes played one after the
// other, each fading in and out. A file named "*.mp3" gets MPEG audio through libavcodec's MP3 encoder
// (LAME), its frames one after the other as an MP3 file holds them; any other file AAC in ADTS frames
// through libavcodec's own AAC encoder.
// makesound <file> <frequency Hz>[,<frequency Hz>...] <milliseconds>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kSampleRateIndex = 4;  // 44100 Hz in the ADTS table
constexpr int kChannels = 1;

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

bool drain(AVCodecContext* context, AVPacket* packet, bool adts, std::ofstream& out) {
  for (;;) {
    const int result = avcodec_receive_packet(context, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    if (adts)
      writeAdtsFrame(out, packet);
    else
      out.write(reinterpret_cast<const char*>(packet->data), packet->size);
    av_packet_unref(packet);
  }
}

// "660" or "880,1175,1568": the notes in the order they sound; empty when a part is no positive number.
std::vector<double> notesOf(const char* text) {
  std::vector<double> notes;
  const char* at = text;
  for (;;) {
    char* end = nullptr;
    const double frequency = std::strtod(at, &end);
    if (end == at || !(frequency > 0)) return {};
    notes.push_back(frequency);
    if (*end == '\0') return notes;
    if (*end != ',') return {};
    at = end + 1;
  }
}

bool endsWith(const std::string& text, const char* tail) {
  const size_t length = std::strlen(tail);
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: makesound <file> <frequency Hz>[,<frequency Hz>...] <milliseconds>\n");
    return 2;
  }
  const std::vector<double> notes = notesOf(argv[2]);
  const long totalSamples = std::atol(argv[3]) * kSampleRate / 1000;
  if (notes.empty() || totalSamples <= 0) {
    std::fprintf(stderr, "makesound: no notes or no length\n");
    return 2;
  }
  const long noteSamples = totalSamples / static_cast<long>(notes.size());
  const bool mp3 = endsWith(argv[1], ".mp3");

  const AVCodec* codec = avcodec_find_encoder(mp3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_AAC);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!context) {
    std::fprintf(stderr, "makesound: no %s encoder in libavcodec\n", mp3 ? "MP3" : "AAC");
    return 1;
  }
  context->sample_rate = kSampleRate;
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->bit_rate = 64000;
  if (!mp3) context->profile = FF_PROFILE_AAC_LOW;
  av_channel_layout_default(&context->ch_layout, kChannels);
  if (avcodec_open2(context, codec, nullptr) < 0) return 1;

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = out && frame && packet;
  long position = 0;
  while (ok && position < totalSamples) {
    frame->nb_samples = context->frame_size;
    frame->format = context->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    auto* samples = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i, ++position) {
      // Each note fades in and out over its share of the length; silent past the last one.
      const long note = position / noteSamples;
      double value = 0.0;
      if (note < static_cast<long>(notes.size())) {
        const long within = position - note * noteSamples;
        const double envelope = std::sin(M_PI * within / noteSamples);
        value = 0.3 * envelope * std::sin(2 * M_PI * notes[note] * position / kSampleRate);
      }
      samples[i] = static_cast<float>(value);
    }
    frame->pts = position - frame->nb_samples;
    ok = avcodec_send_frame(context, frame) >= 0 && drain(context, packet, !mp3, out);
    av_frame_unref(frame);
  }
  ok = ok && avcodec_send_frame(context, nullptr) >= 0 && drain(context, packet, !mp3, out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  out.close();
  return ok && out ? 0 : 1;
}
