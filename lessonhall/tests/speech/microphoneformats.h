#pragma once

// The frame formats a microphone delivers to the speech engines; every engine's audio path is tested
// over all of them.
struct MicrophoneFormat {
  int rate;
  int channels;
};

inline constexpr MicrophoneFormat kMicrophoneFormats[] = {{16000, 1}, {44100, 2}, {48000, 2}, {8000, 1}};
