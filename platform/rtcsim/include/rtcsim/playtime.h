#pragma once

#include <chrono>
#include <string>

// How long a sound file plays: a WAV file's from its header, any other file's taken as 128 kbit/s (the
// usual MP3 and AAC rate). readable is false when the file cannot be opened.
namespace rtcsim {

std::chrono::milliseconds soundFilePlayTime(const std::string& path, bool& readable);

}  // namespace rtcsim
