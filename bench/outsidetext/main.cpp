// bench_outsidetext [runs]: what reading outside text costs where it crosses into the programs.
//  1. The repeated-key check of the outside-JSON reader (platform::jsonRepeatsAKey) against Qt's own
//     QJsonDocument::fromJson on the same text, on four shapes: many small objects, one object of many
//     distinct keys, keys sharing a long prefix, one huge string. Prints both times (best of the runs) and
//     the ratio check / Qt (target: about 1.5 at most).
//  2. The secret masking of log lines (platform::maskSecretsInText) on texts of many "://", without and
//     with user information (also with raw '@'s in its password, or one password that the text's end cuts
//     short before its '@'), of many ":\/\/" (the escaped form),
//     of JSON strings whose escapes spell URLs and names (many strings, one long string, item texts
//     inside strings) and of quoted values after secrets' names and in header lines, at 0.5 MB and at
//     4 MB, against a plain copy of the same text byte by byte:
//     the growth from 0.5 to 4 MB is 8 when the masking is linear, 64 when it is quadratic.
// Run it from a Release build on a quiet machine (taskset).
#include "platform/repeatedjsonkey.h"
#include "platform/secretmask.h"

#include <QByteArray>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// The best of `runs` timings of work, in seconds; a run that takes long ends the timing early.
double bestSeconds(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::min(best, seconds);
    if (seconds > 20) break;
  }
  return best;
}

std::string manySmallObjects() {
  std::string text = "[";
  for (int n = 0; n < 300000; ++n) {
    if (n) text += ',';
    text += R"({"id":)" + std::to_string(n) + R"(,"name":"item )" + std::to_string(n) +
            R"(","tags":["a","b"],"score":1.5,"data":{"page":2}})";
  }
  return text + "]";
}

std::string manyDistinctKeys() {
  std::string text = "{";
  for (int n = 0; n < 500000; ++n) {
    if (n) text += ',';
    text += "\"key_" + std::to_string(n) + "\":" + std::to_string(n);
  }
  return text + "}";
}

std::string keysWithALongSharedPrefix() {
  const std::string prefix(1000, 'p');
  std::string text = "{";
  for (int n = 0; n < 50000; ++n) {
    if (n) text += ',';
    text += "\"" + prefix + std::to_string(n) + "\":" + std::to_string(n);
  }
  return text + "}";
}

std::string oneHugeString() {
  std::string text = R"({"s":")";
  for (int n = 0; n < 1000000; ++n) text += "some chat text \\n with \\\"quotes\\\" ";
  return text + "\"}";
}

void compareWithQt(const char* shape, const std::string& text, int runs) {
  const QByteArray bytes(text.data(), static_cast<int>(text.size()));
  bool repeats = true;
  const double check = bestSeconds(runs, [&] { repeats = platform::jsonRepeatsAKey(text); });
  bool read = false;
  const double qt = bestSeconds(runs, [&] { read = !QJsonDocument::fromJson(bytes).isNull(); });
  std::printf("%-28s %7.1f MB  check %8.3f s  Qt %8.3f s  ratio %5.2f%s\n", shape, text.size() / 1e6, check, qt,
              check / qt, repeats || !read ? "  (WRONG: refused or unread)" : "");
}

std::string repeated(const std::string& piece, size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

void maskingGrowth(const char* what, const std::string& piece, int runs, const std::string& begin = "",
                   const std::string& end = "") {
  double masked[2] = {0, 0};
  double copied[2] = {0, 0};
  const size_t sizes[2] = {512u << 10, 4u << 20};
  for (int k = 0; k < 2; ++k) {
    const std::string text = begin + repeated(piece, sizes[k]) + end;
    size_t length = 0;
    masked[k] = bestSeconds(runs, [&] { length = platform::maskSecretsInText(text).size(); });
    copied[k] = bestSeconds(runs, [&] {
      std::string copy;
      for (const char c : text) copy += c;
      length += copy.size() & 1;
    });
    if (length == 0) std::printf("(empty)\n");
  }
  std::printf("%-28s 0.5 MB %8.4f s (copy %.4f, ratio %6.1f)  4 MB %8.4f s (copy %.4f, ratio %6.1f)  growth %6.1f\n",
              what, masked[0], copied[0], masked[0] / copied[0], masked[1], copied[1], masked[1] / copied[1],
              masked[1] / masked[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("The repeated-key check against Qt's reader (best of %d)\n", runs);
  compareWithQt("many small objects", manySmallObjects(), runs);
  compareWithQt("many distinct keys", manyDistinctKeys(), runs);
  compareWithQt("keys with a long prefix", keysWithALongSharedPrefix(), runs);
  compareWithQt("one huge string", oneHugeString(), runs);
  std::printf("The secret masking of log lines (best of %d)\n", runs);
  maskingGrowth("\"://\" alone", "://", runs);
  maskingGrowth("\"://\" with user information", "x://user:abcdefgh@h/", runs);
  maskingGrowth("  and a raw '@' in each", "x://u:ab@cd@efgh@h/", runs);
  maskingGrowth("one password cut short", "ab", runs, "x://u:");
  maskingGrowth("\":\\/\\/\" alone", ":\\/\\/", runs);
  maskingGrowth("strings, '@' escaped", R"({"u":"x://u:abcdefgh\u0040h/"},)", runs);
  maskingGrowth("one string, URLs escaped", R"(x:\u002f\u002fu:abcdefgh\u0040h\u002f )", runs, "{\"u\":\"", "\"}");
  maskingGrowth("items, names escaped", R"("{\"to\\u006ben\":\"abcdefgh\",\"t\":\"\\u4e2d\"}",)", runs);
  maskingGrowth("quoted values", R"(token="abcdefgh"; )", runs);
  maskingGrowth("headers, quoted values", "Cookie: a=\"abcdefgh\"\r\n", runs);
  return 0;
}
