/*
 * Gathers free system helpers in sysutil: text conversions, GUID text, folder lookup and creation,
 * clock values, process control, file and string utilities, URL and Base64 coding, MD5 digests,
 * machine facts and network checks. Most are thin adapters over the platform layer, Poco, POSIX
 * calls and XCB, converting between wide and UTF-8 strings at the boundary through wide() and
 * narrow(). The functions keep no state between calls; each sets up and releases what it uses,
 * such as the X connection in monitorRect or the address list in resolveHostAddress. Each function
 * reports failure in its own way: an empty string, false, 0, -1 or a nonzero code.
 */
#include "sysutil.h"

#include "platform/netadapters.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registrykey.h"
#include "platform/sysfacts.h"
#include "platform/textconv.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/UUIDGenerator.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <link.h>
#include <netdb.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace sysutil {
namespace {

// The first 16 characters are the hexadecimal digits of digests, the 64 from index 16 on the Base64
// alphabet.
const char kAlphabet[] = "0123456789abcdefABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit values of the character codes 43 ('+') to 122 ('z'); -1 marks every other code.
const signed char kBase64Values[80] = {
    62, -1, -1, -1, 63,                                          // + , - . /
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61,                      // 0-9
    -1, -1, -1, -1, -1, -1, -1,                                  // : ; < = > ? @
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,          // A-M
    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,          // N-Z
    -1, -1, -1, -1, -1, -1,                                      // [ \ ] ^ _ `
    26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,          // a-m
    39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,          // n-z
};

// Looks up six-bit values only for codes 43 to 122 through the table; codes outside that range,
// and the gaps inside it, give -1.
int base64Value(char c) {
  int code = static_cast<unsigned char>(c);
  if (code < 43 || code > 122) return -1;
  return kBase64Values[code - 43];
}

// Folder results of the directory functions pass through here before they are returned.
std::string folderWithSlash(const std::string& path) { return platform::withTrailingSlash(path); }

std::wstring wide(const std::string& utf8) { return platform::utf8ToWide(utf8); }
std::string narrow(const std::wstring& text) { return platform::wideToUtf8(text); }

// Keeps the trailing slash, e.g. "/opt/app/lib.so" gives "/opt/app/"; a name with no slash gives
// "/".
std::string folderOf(const std::string& file) {
  auto slash = file.rfind('/');
  if (slash == std::string::npos) return "/";
  return file.substr(0, slash + 1);
}

// Any path stat can reach counts, file or directory.
bool pathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Quotes an argument only when it is empty or holds a space, tab or double quote, and puts a
// backslash before each inner quote; e.g. a b becomes "a b" with its quotes.
std::string quoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// ---- Text conversions ----

std::wstring utf8ToWide(const std::string& utf8) { return platform::untilNul(platform::utf8ToWide(utf8)); }

std::string wideToUtf8(const std::wstring& text) { return platform::wideToUtf8(text); }

std::string ansiToUtf8(const std::string& ansi) { return platform::untilNul(platform::localToUtf8(ansi)); }

std::wstring ansiToWide(const std::string& ansi) { return platform::utf8ToWide(ansi); }

std::string utf8ToAnsi(const std::string& utf8) { return platform::untilNul(platform::utf8ToLocal(utf8)); }

std::wstring chsToWide(const std::string& chs) { return platform::untilNul(platform::utf8ToWide(chs)); }

std::string wideToChs(const std::wstring& text) { return platform::untilNul(platform::wideToUtf8(text)); }

std::string chsToUtf8(const std::string& chs) { return wideToUtf8(chsToWide(chs)); }

std::string utf8ToChs(const std::string& utf8) {
  // Invalid UTF-8 throws std::range_error rather than returning partial text.
  if (!platform::isValidUtf8(utf8)) throw std::range_error("bad conversion");
  return wideToChs(platform::utf8ToWide(utf8));
}

// ---- GUIDs ----

namespace {

// Fills all 16 bytes from a random Poco UUID; any exception gives false and leaves bytes unset.
bool newGuidBytes(unsigned char bytes[16]) {
  try {
    Poco::UUID uuid = Poco::UUIDGenerator::defaultGenerator().createRandom();
    uuid.copyTo(reinterpret_cast<char*>(bytes));
    return true;
  } catch (...) {
    return false;
  }
}

// The first four bytes form data1 and the next two pairs data2 and data3, each with the most
// significant byte first; bytes 8 to 15 are printed one by one.
std::string formatGuidBytes(const unsigned char b[16], const char* format) {
  unsigned long data1 = (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  unsigned data2 = (b[4] << 8) | b[5];
  unsigned data3 = (b[6] << 8) | b[7];
  char buffer[260];
  std::snprintf(buffer, sizeof buffer, format, data1, data2, data3, b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return buffer;
}

}  // namespace

// Empty when no UUID could be made; otherwise 38 characters: braces around five hyphen-separated
// hex groups of 8, 4, 4, 4 and 12 digits.
std::wstring formatGuid() {
  unsigned char bytes[16];
  if (!newGuidBytes(bytes)) return std::wstring();
  return wide(formatGuidBytes(bytes, "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}"));
}

// The same 32 hex digits without braces or hyphens; a failure is reported on standard error and
// returns an empty string.
std::string newGuidHex() {
  unsigned char bytes[16];
  if (!newGuidBytes(bytes)) {
    std::cerr << "create guid error\n";
    return std::string();
  }
  return formatGuidBytes(bytes, "%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X");
}

// ---- Folders ----

std::wstring localAppDataDirectory() { return wide(localAppDataDirectoryA()); }

std::string localAppDataDirectoryA() { return folderWithSlash(platform::dataHome()); }

std::wstring executableDirectory() { return wide(executableDirectoryUtf8()); }

std::string executableDirectoryUtf8() { return folderWithSlash(platform::executableDirectory()); }

std::wstring getTempDirectory() { return wide(folderWithSlash(platform::tempDirectory())); }

std::wstring currentDirectory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  // An unreadable working directory gives an empty string.
  return error ? std::wstring() : wide(folderWithSlash(path.string()));
}

std::wstring moduleDirectory() { return wide(moduleDirectoryA(nullptr)); }

// With no module handle the answer is the folder of the object that holds this function, found by
// dladdr; a bare file name without any slash is replaced by the executable's path.
std::string moduleDirectoryA(void* module) {
  if (!module) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&moduleDirectoryA), &info) && info.dli_fname) {
      std::string file = info.dli_fname;
      if (file.find('/') == std::string::npos) file = platform::executablePath();
      return folderOf(file);
    }
    return executableDirectoryUtf8();
  }
  link_map* map = nullptr;
  // With a handle, the loader's link map names the file; a failing lookup gives an empty string.
  if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return std::string();
  // The main program's link map entry has an empty name, so its folder comes from the executable's
  // path.
  if (!map->l_name || !*map->l_name) return executableDirectoryUtf8();
  return folderOf(map->l_name);
}

bool createDirectoryPath(const std::wstring& path) { return createDirectoryPathA(narrow(path)); }

bool createDirectoryPathA(const std::string& path) {
  // Shorter than two characters fails, so "/" alone is rejected.
  if (path.size() < 2) return false;
  std::string work = path;
  for (char& c : work) {
    if (c == '\\') c = '/';
  }
  // Absolute paths only; "//server/share" names a network path.
  if (work[0] != '/' || work[1] == '/') return false;
  std::string prefix;
  std::string rest = work.substr(1);
  for (;;) {
    auto slash = rest.find('/');
    std::string piece = rest.substr(0, slash);
    prefix += "/" + piece;
    // Each prefix is made in turn, e.g. "/a/b/c" creates "/a", "/a/b" and "/a/b/c"; a prefix that
    // already exists, or appears meanwhile (EEXIST), is passed over.
    if (!pathExists(prefix) && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
    rest = rest.substr(slash + 1);
  }
}

// Creates only the folders before each separator, so the part after the last one is never made:
// "/a/b/c" makes "/a" and "/a/b", while "/a/b/c/" makes all three. Paths over 260 characters give
// -1, a failing mkdir returns its errno, and success is 0.
int makeDirectories(const std::string& path) {
  if (path.size() > 260) return -1;
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    std::string prefix = path.substr(0, i);
    if (!pathExists(prefix) && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

bool removeDirectoryTree(const std::string& path, bool removeSelf) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::directory_iterator it(path, error);
  if (error) return false;
  for (const auto& entry : it) {
    std::error_code ignored;
    // Symbolic links to folders are removed as links and never followed, so the walk stays inside
    // the tree.
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      removeDirectoryTree(entry.path().string(), true);
    } else {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
  // Failures on single entries, and on removing the folder itself, are ignored: true only means
  // the folder could be listed.
  if (removeSelf) std::filesystem::remove(path, error);
  return true;
}

// ---- Time ----

uint64_t currentTimeMillis() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  // Whole milliseconds: microseconds are truncated, e.g. 1.2349 seconds gives 1234.
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_usec / 1000);
}

// A zero year is filled in with the current time in UTC before the conversion.
uint64_t systemTimeToUnixMillis(SystemTime time) {
  if (time.wYear == 0) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm utc{};
    time_t seconds = now.tv_sec;
    ::gmtime_r(&seconds, &utc);
    time.wYear = static_cast<uint16_t>(utc.tm_year + 1900);
    time.wMonth = static_cast<uint16_t>(utc.tm_mon + 1);
    time.wDay = static_cast<uint16_t>(utc.tm_mday);
    time.wHour = static_cast<uint16_t>(utc.tm_hour);
    time.wMinute = static_cast<uint16_t>(utc.tm_min);
    time.wSecond = static_cast<uint16_t>(utc.tm_sec);
    time.wMilliseconds = static_cast<uint16_t>(now.tv_usec / 1000);
  }
  std::tm calendar{};
  calendar.tm_year = time.wYear - 1900;
  calendar.tm_mon = time.wMonth - 1;
  calendar.tm_mday = time.wDay;
  calendar.tm_hour = time.wHour;
  calendar.tm_min = time.wMinute;
  calendar.tm_sec = time.wSecond;
  // The fields are read as UTC by timegm, so the local time zone plays no part.
  time_t seconds = ::timegm(&calendar);
  return static_cast<uint64_t>(seconds) * 1000 + time.wMilliseconds;
}

// The formatted text must fit in 63 bytes plus the terminator.
std::string formatLocalTime(const char* pattern) {
  time_t now = ::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buffer[64] = {};
  std::strftime(buffer, sizeof buffer, pattern, &local);
  return buffer;
}

// ---- Processes ----

bool runProcessAndWait(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                       unsigned timeoutMs) {
  platform::StartOptions options;
  options.workingDirectory = narrow(directory);
  auto result = platform::runProcess(narrow(file), platform::splitCommandLine(narrow(parameters)),
                                     static_cast<int>(timeoutMs), options);
  // True when the process started and either exited with code 0 or was still running when the
  // timeout expired.
  if (!result.started) return false;
  if (result.stillRunning) return true;
  return result.exitCode == 0;
}

// Appends to ids without clearing them, and reports whether ids holds anything afterwards, earlier
// entries included.
bool findProcessIds(const std::wstring& name, std::vector<unsigned long>& ids) {
  for (long pid : platform::findProcessesByName(narrow(name), false, false)) ids.push_back(static_cast<unsigned long>(pid));
  return !ids.empty();
}

unsigned long findProcessByName(const std::wstring& name) {
  auto ids = platform::findProcessesByName(narrow(name), true, true);
  // 0 means no match; otherwise the first id found.
  return ids.empty() ? 0 : static_cast<unsigned long>(ids.front());
}

void terminateProcesses(std::vector<unsigned long>& ids) {
  for (unsigned long pid : ids) platform::killProcess(static_cast<long>(pid));
  // ids is emptied whether or not each kill succeeded.
  ids.clear();
}

void terminateProcessesByName(const std::string& name) {
  for (long pid : platform::findProcessesByName(name, true, false)) platform::killProcess(pid);
}

// Rebuilds one line from the process's arguments, each quoted as quoteArgument decides and
// separated by single spaces.
std::wstring processCommandLine(unsigned long pid) {
  std::string line;
  for (const auto& argument : platform::processArguments(static_cast<long>(pid))) {
    if (!line.empty()) line += ' ';
    line += quoteArgument(argument);
  }
  return wide(line);
}

// ---- Formatting, files, texts ----

int formatToPathBuffer(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // Writes at most 260 bytes including the terminator; the result is the length the full text
  // would have, so 260 or more means it was cut.
  int written = std::vsnprintf(buffer, 260, format, arguments);
  va_end(arguments);
  return written;
}

// Existence only; access with F_OK checks no permission.
bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool readFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file also gives false.
  return !bytes.empty();
}

int readFileLine(const std::string& path, int line, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -2;
  if (line == 0) return -1;
  std::vector<std::string> lines;
  std::string current;
  while (std::getline(in, current)) lines.push_back(current);
  size_t count = lines.size();
  // Positive lines count from 1 at the top, negative ones from the bottom: with 5 lines, 2 gives
  // the second and -1 the fifth.
  size_t wanted = line > 0 ? static_cast<size_t>(line) : static_cast<size_t>(-static_cast<long>(line));
  if (wanted > count) return -1;
  text = line > 0 ? lines[wanted - 1] : lines[count - wanted];
  return 0;
}

bool appendToFile(const std::string& path, const std::string& bytes) {
  // Append mode keeps the existing bytes and creates a missing file.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return true;
}

bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
  // "w+b" truncates an existing file first.
  FILE* file = std::fopen(narrow(path).c_str(), "w+b");
  if (!file) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return true;
}

namespace {

template <typename Text>
std::vector<Text> splitText(const Text& text, const Text& delimiter) {
  std::vector<Text> pieces;
  // An empty delimiter returns the whole text as one piece, or nothing for empty text.
  if (delimiter.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t at = text.find(delimiter); at != Text::npos; at = text.find(delimiter, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  // Empty pieces between adjacent delimiters are kept but a trailing one is not: "a,,b," split on
  // "," gives "a", "" and "b".
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::vector<std::string> splitString(const std::string& text, const std::string& delimiter) {
  return splitText(text, delimiter);
}

std::vector<std::wstring> splitWideString(const std::wstring& text, const std::wstring& delimiter) {
  return splitText(text, delimiter);
}

// Text that does not start with a number gives 0; reading stops at the first non-digit, so "42px"
// gives 42.
unsigned parseUnsigned(const std::string& text) {
  std::istringstream in(text);
  unsigned value = 0;
  in >> value;
  return value;
}

uint64_t parseUnsigned64(const std::string& text) {
  std::istringstream in(text);
  uint64_t value = 0;
  in >> value;
  return value;
}

std::string intToString(int value) { return std::to_string(value); }

int hexDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// Only the low four bits count, so 26 gives 'A'.
char hexDigitChar(int value) { return "0123456789ABCDEF"[value & 15]; }

// Letters and digits below 128 and - _ . ~ pass through, a space becomes '+', and every other byte
// becomes % with two upper-case hex digits, e.g. '/' gives "%2F".
std::string urlEncode(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (std::isalnum(c) && c < 128) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hexDigitChar(c >> 4);
      out += hexDigitChar(c & 15);
    }
  }
  return out;
}

std::string urlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A '%' without two characters after it ends decoding with an empty result.
      if (i + 2 >= text.size()) return std::string();
      int high = hexDigitValue(text[i + 1]);
      int low = hexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) {
        out += c;  // not an escape: kept as it stands
        continue;
      }
      out += static_cast<char>((high << 4) | low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Encodes each group of three bytes as four characters from the Base64 part of kAlphabet, padding
// a short last group with '='; e.g. 4 bytes give 8 characters ending in "==". Returns the count
// without the terminator, or -1 when out runs short.
int base64Encode(const unsigned char* bytes, size_t length, char* out, size_t capacity) {
  size_t written = 0;
  for (size_t i = 0; i < length; i += 3) {
    size_t real = length - i < 3 ? length - i : 3;
    unsigned b0 = bytes[i];
    unsigned b1 = real > 1 ? bytes[i + 1] : 0;
    unsigned b2 = real > 2 ? bytes[i + 2] : 0;
    // Room is needed for the four characters and a terminator, so each group needs written + 5 <=
    // capacity.
    if (!(written + 4 < capacity)) return -1;
    out[written++] = kAlphabet[16 + (b0 >> 2)];
    out[written++] = kAlphabet[16 + (((b0 & 3) << 4) | (b1 >> 4))];
    out[written++] = real > 1 ? kAlphabet[16 + (((b1 & 15) << 2) | (b2 >> 6))] : '=';
    out[written++] = real > 2 ? kAlphabet[16 + (b2 & 63)] : '=';
  }
  if (!(written + 1 < capacity)) return -1;
  out[written] = '\0';
  return static_cast<int>(written);
}

// Skips every character outside the table, such as whitespace, line breaks and '=', and decodes
// what remains in groups of four values into up to three bytes. Returns the byte count, or -1 when
// out runs short.
int base64Decode(const char* text, unsigned char* out, size_t capacity) {
  long written = 0;
  const char* p = text;
  while (*p) {
    int slots[4] = {0, 0, 0, 0};
    int taken = 0;
    while (taken < 4) {
      while (*p && base64Value(*p) < 0) ++p;
      if (!*p) break;
      slots[taken++] = base64Value(*p++);
    }
    // A group of n slots writes n - 1 bytes. (Counting one slot fewer after a closing '=' would let the
    // last group write one byte past the buffer.)
    if (!(written - 1 + taken <= static_cast<long>(capacity))) return -1;
    if (taken >= 2) out[written++] = static_cast<unsigned char>((slots[0] << 2) | (slots[1] >> 4));
    if (taken >= 3) out[written++] = static_cast<unsigned char>(((slots[1] & 15) << 4) | (slots[2] >> 2));
    if (taken >= 4) out[written++] = static_cast<unsigned char>(((slots[2] & 3) << 6) | slots[3]);
  }
  if (!(written + 1 < static_cast<long>(capacity))) return -1;
  out[written] = 0;
  return static_cast<int>(written);
}

int base64EncodeString(const std::string& bytes, std::string& text) {
  if (bytes.empty()) return 1;
  // Four characters per started group of three, e.g. 4 bytes need 8, plus 2 for the terminator
  // check; empty input has already returned 1.
  std::vector<char> buffer((bytes.size() + 2) / 3 * 4 + 2);
  int written = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), buffer.data(),
                             buffer.size());
  if (written < 0) return 1;
  text.assign(buffer.data(), static_cast<size_t>(written));
  return 0;
}

int base64DecodeString(const std::string& text, std::string& bytes) {
  // Decoded data is at most three bytes per four characters, so text.size() + 1 bytes leave room
  // for the terminator.
  std::vector<unsigned char> buffer(text.size() + 1);
  std::string terminated = platform::untilNul(text);
  int written = base64Decode(terminated.c_str(), buffer.data(), buffer.size());
  // Input that decodes to no bytes is reported as a failure, like an overflow.
  if (written <= 0) return 1;
  bytes.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(written));
  return 0;
}

// '=' counts as a Base64 character here although the decoder skips it.
bool isNotBase64Char(char c) { return c != '=' && base64Value(c) < 0; }

// Null data gives an empty string; the length is narrowed to unsigned for Poco.
std::string md5HexOfBuffer(const void* data, size_t length) {
  if (!data) return std::string();
  Poco::MD5Engine engine;
  engine.update(data, static_cast<unsigned>(length));
  return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string md5HexOfStream(std::ifstream& stream) {
  if (stream.fail()) return std::string();
  Poco::MD5Engine engine;
  char block[1024];
  // Reads in 1 KiB blocks; the gcount test also takes in the short last block, after which the
  // stream is closed.
  while (stream.read(block, sizeof block) || stream.gcount() > 0) {
    engine.update(block, static_cast<unsigned>(stream.gcount()));
  }
  stream.close();
  return Poco::DigestEngine::digestToHex(engine.digest());
}

// XORs each byte with key, then swaps its two halves: 0x12 with key 0x01 becomes 0x13, then 0x31.
void scrambleBytes(unsigned char* bytes, size_t length, unsigned char key) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i] ^ key);
    bytes[i] = static_cast<unsigned char>((c << 4) | (c >> 4));
  }
}

// Undoes scrambleBytes in reverse order, swapping halves before the XOR, so 0x31 with key 0x01
// gives back 0x12.
void unscrambleBytes(unsigned char* bytes, size_t length, unsigned char key) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>((bytes[i] << 4) | (bytes[i] >> 4));
    bytes[i] = static_cast<unsigned char>(c ^ key);
  }
}

// ---- Machine facts ----

std::string cpuNameFromRegistry() { return platform::processorInfo().name; }

std::string productNameFromRegistry() { return platform::operatingSystemName(); }

// The text is cut to fit 1023 bytes; the memory figures are printed as the platform reports them.
std::string systemSummaryText() {
  platform::ProcessorInfo cpu = platform::processorInfo();
  platform::MemoryStatus memory;
  platform::memoryStatus(memory);
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer,
                "CPU Name:%s, CPU Num:%s,CPU Type:%s, CPU Level:%s,CPU Revision:%s,Memory Usage Rate:%s,Physical "
                "Memory:%s,Available Physical Memory:%s,Total Virtual Memory:%s,Available Virtual Memory:%s, "
                "systemVersion:%s",
                cpu.name.c_str(), std::to_string(cpu.count).c_str(), std::to_string(cpu.type).c_str(),
                std::to_string(cpu.level).c_str(), std::to_string(cpu.revision).c_str(),
                std::to_string(memory.loadPercent).c_str(), std::to_string(memory.totalPhysical).c_str(),
                std::to_string(memory.availablePhysical).c_str(), std::to_string(memory.totalVirtual).c_str(),
                std::to_string(memory.availableVirtual).c_str(), productNameFromRegistry().c_str());
  return buffer;
}

std::string readRegistryString(const std::string& keyPath, const std::string& valueName) {
  std::string value;
  // A found value is cut to its first 260 characters.
  if (platform::readRegistryText(keyPath, valueName, value)) return value.size() > 260 ? value.substr(0, 260) : value;
  // Reading a missing key makes it (an empty settings file), as opening it for writing does.
  std::string file = platform::registryIniFile(platform::registryKeyLocation(keyPath));
  if (!pathExists(file)) {
    platform::makeDirectories(folderOf(file));
    std::ofstream touch(file, std::ios::app);
  }
  return std::string();
}

double screenScaleFactor() {
  std::string text;
  if (!platform::readRegistryText("HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics", "AppliedDPI", text)) {
    return 1.0;
  }
  try {
    // Integer division by 96: 144 gives 1 and so 1.0, while 192 or more gives 2.0; text that is
    // not a number gives 1.0.
    return std::stoi(text) / 96 >= 2 ? 2.0 : 1.0;
  } catch (...) {
    return 1.0;
  }
}

bool isWindows7OrLater() { return true; }

bool monitorRect(Rect& rect, bool workArea) {
  // rect is zeroed first, so a display that cannot be reached, or a screen number it does not
  // list, leaves an empty rectangle.
  rect = Rect{};
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return true;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // Steps the root iterator to the screen xcb_connect chose.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (screens.rem) {
    const xcb_screen_t* screen = screens.data;
    rect = Rect{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    if (workArea) {
      static const char kName[] = "_NET_WORKAREA";
      std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
          xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr),
          &std::free);
      if (atom && atom->atom != XCB_ATOM_NONE) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> area(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
            &std::free);
        // The first desktop's area: x, y, width, height.
        if (area && area->format == 32 && xcb_get_property_value_length(area.get()) >= 16) {
          const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(area.get()));
          // The property gives x, y, width and height; rect takes x, y, x + width and y + height,
          // e.g. 0, 27, 1920, 1053 gives 0, 27, 1920, 1080.
          rect = Rect{static_cast<int>(value[0]), static_cast<int>(value[1]), static_cast<int>(value[0] + value[2]),
                      static_cast<int>(value[1] + value[3])};
        }
      }
    }
  }
  xcb_disconnect(connection);
  return true;
}

float availablePhysicalMemoryGB() {
  platform::MemoryStatus memory;
  if (!platform::memoryStatus(memory)) return 0.0f;
  // Bytes divided by 2^30, so 4294967296 bytes gives 4.0; a failed query gives 0.
  return static_cast<float>(memory.availablePhysical) / static_cast<float>(1ull << 30);
}

float totalPhysicalMemoryGB() {
  platform::MemoryStatus memory;
  if (!platform::memoryStatus(memory)) return 0.0f;
  return static_cast<float>(memory.totalPhysical) / static_cast<float>(1ull << 30);
}

std::string memoryLoadPercentText() {
  platform::MemoryStatus memory;
  platform::memoryStatus(memory);
  return std::to_string(memory.loadPercent);
}

float freeDiskSpaceGB(const std::string& path) {
  uint64_t bytes = 0;
  // An empty path means the data home folder.
  if (!platform::freeDiskBytes(path.empty() ? platform::dataHome() : path, bytes)) return 0.0f;
  return static_cast<float>(bytes) / static_cast<float>(1ull << 30);
}

bool isDiskSpaceLow(const std::string& path) {
  uint64_t bytes = 0;
  if (!platform::freeDiskBytes(path.empty() ? platform::dataHome() : path, bytes)) return false;
  // Low means under 1 MiB free; a failed query is reported as not low.
  return bytes < 1048576;
}

std::string systemCpuUsageText() {
  platform::CpuTimes before, after;
  platform::systemCpuTimes(before);
  // Blocks the calling thread for one second between the two samples.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  platform::systemCpuTimes(after);
  uint64_t total = after.total - before.total;
  uint64_t idle = after.idle - before.idle;
  if (total == 0) return "0";
  // Busy share in whole percent: 400 ticks in total with 300 idle gives 25.
  return std::to_string((total - idle) * 100 / total);
}

// ---- Network ----

std::string firstMacAddress() {
  for (const auto& adapter : platform::networkAdapters()) {
    // The first adapter that has a hardware address wins, formatted with '-' between its parts.
    if (!adapter.hardwareAddress.empty()) return platform::formatHardwareAddress(adapter.hardwareAddress, "-");
  }
  return std::string();
}

std::string networkTypeName() {
  bool wired = false, wireless = false;
  // Only operational adapters count, and any that is not of a wired type counts as wireless.
  for (const auto& adapter : platform::networkAdapters()) {
    if (!adapter.operational) continue;
    (platform::isWiredTypeName(platform::adapterTypeName(adapter.type)) ? wired : wireless) = true;
  }
  if (wired && wireless) return "Ethernet&Wifi";
  if (wired) return "Ethernet";
  if (wireless) return "Wifi";
  return "Other";
}

bool isInterfaceOperational(int index) {
  for (const auto& adapter : platform::networkAdapters()) {
    if (adapter.index == index) return adapter.operational;
  }
  // An index no adapter has gives false.
  return false;
}

std::string resolveHostAddress(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // IPv4 only; the first address in the list is returned, and a failed lookup gives an empty
  // string.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return std::string();
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr, text, sizeof text);
  ::freeaddrinfo(list);
  return text;
}

bool probeInternetReachable() {
  // Only name resolution is tried, no connection; the first name that resolves gives true.
  for (const char* host : {"www.debian.org", "www.kernel.org", "www.wikipedia.org", "www.cloudflare.com"}) {
    if (!resolveHostAddress(host).empty()) return true;
  }
  return false;
}

}  // namespace sysutil
