/*
 * Checks the sysutil library against the real machine rather than mocks. File paths are built
 * under lumtest::tempHome, and the folder, registry and scale checks expect the library to read
 * that same home. Helper programs from lumtest::binaryDir do the parts a single process cannot:
 * lum_exitwith gives controlled exit codes and delays, and xvfbrun starts a virtual display that
 * lum_monitorrect_child then queries. The remaining tests are plain input and output tables for
 * the text, base64, digest, file and byte helpers.
 */
#include "childrun.h"
#include "sysutil.h"
#include "testenvironment.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <gtest/gtest.h>
#include <cstring>
#include <regex>
#include <sys/stat.h>

using namespace sysutil;

namespace {

// Asks lumtest::tempHome again on each call, so every path below is built from whatever home the
// environment gives this test.
std::string home() { return lumtest::tempHome(); }

// Byte counts rise with the code point: U+00E9 takes two UTF-8 bytes, U+4E2D three, U+1F600 four.
// Empty text maps to empty text in both directions, and mixed text survives a round trip
// unchanged.
TEST(SysutilText, ConversionsKeepEveryCodePoint) {
  EXPECT_EQ(utf8ToWide(""), L"");
  EXPECT_EQ(wideToUtf8(L""), "");
  EXPECT_EQ(wideToUtf8(L"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(wideToUtf8(L"\u4E2D"), "\xE4\xB8\xAD");
  // Beyond U+FFFF the character is one wide unit and four UTF-8 bytes (not two three-byte halves).
  EXPECT_EQ(wideToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80"), L"\U0001F600");
  EXPECT_EQ(utf8ToWide(wideToUtf8(L"a\u4E2D\U0001F600")), L"a\u4E2D\U0001F600");
}

// utf8ToWide and ansiToUtf8 stop at the first NUL, so three input bytes yield only "x" or "a".
// wideToUtf8 and ansiToWide keep all three units, embedded NUL included.
TEST(SysutilText, NulHandlingDiffersByDirection) {
  EXPECT_EQ(utf8ToWide(std::string("a\0b", 3)), L"a");
  EXPECT_EQ(wideToUtf8(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(ansiToUtf8(std::string("x\0y", 3)), "x");
  EXPECT_EQ(ansiToWide(std::string("x\0y", 3)), std::wstring(L"x\0y", 3));
}

// Valid UTF-8 passes through both the ansi and chs conversions unchanged. An invalid 0xFF byte
// becomes the replacement character EF BF BD in ansiToUtf8, but makes utf8ToChs throw
// std::range_error.
TEST(SysutilText, LocalCodePageIsUtf8) {
  EXPECT_EQ(ansiToUtf8("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  EXPECT_EQ(ansiToUtf8("bad\xFF"), "bad\xEF\xBF\xBD");
  EXPECT_EQ(chsToUtf8("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  EXPECT_EQ(utf8ToChs("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  EXPECT_THROW(utf8ToChs("\xFF"), std::range_error);
}

// 38 characters are 32 hex digits, four hyphens and two braces. Only the third group is lower-case
// hex. newGuidHex has the same case rule, with 8+4+4+16 digits and no separators. Two calls must
// give different values.
TEST(SysutilGuid, FormAndLowerCaseThirdGroup) {
  std::wstring guid = formatGuid();
  ASSERT_EQ(guid.size(), 38u);
  std::string text = wideToUtf8(guid);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << text;
  EXPECT_NE(formatGuid(), guid);
  std::string hex = newGuidHex();
  EXPECT_TRUE(std::regex_match(hex, std::regex(R"([0-9A-F]{8}[0-9A-F]{4}[0-9a-f]{4}[0-9A-F]{16})"))) << hex;
}

// Every directory result ends in '/'. The local app data folder follows the home directory, and
// the executable directory is where this test binary, sysutil_tests, lies.
TEST(SysutilFolders, FoldersEndInASlashAndFollowTheEnvironment) {
  EXPECT_EQ(localAppDataDirectory(), utf8ToWide(home() + "/.local/share/"));
  std::wstring exe = executableDirectory();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), L'/');
  EXPECT_TRUE(std::filesystem::exists(wideToUtf8(exe) + "sysutil_tests"));
  EXPECT_EQ(getTempDirectory().back(), L'/');
  EXPECT_EQ(moduleDirectory(), exe);
  EXPECT_EQ(currentDirectory().back(), L'/');
}

// Backslashes work as separators: "\made\deep" creates home/made/deep. An existing directory, with
// or without a trailing slash, still counts as success.
TEST(SysutilFolders, CreateDirectoryPathAcceptsOnlyAbsolutePaths) {
  std::string base = home() + "\\made\\deep";
  EXPECT_TRUE(createDirectoryPath(utf8ToWide(base)));
  EXPECT_TRUE(std::filesystem::is_directory(home() + "/made/deep"));
  EXPECT_TRUE(createDirectoryPathA(home() + "/made/deep/"));
  // A relative path and a "//server/share" form are refused, and nothing is created relative to
  // the working directory.
  EXPECT_FALSE(createDirectoryPathA("relative/path"));
  EXPECT_FALSE(createDirectoryPathA("//server/share"));
  EXPECT_FALSE(std::filesystem::exists("relative"));
  // A file in the way stops the walk.
  std::ofstream(home() + "/file") << "x";
  // An existing plain file at the full path counts as success, but nothing can be made beneath it.
  EXPECT_TRUE(createDirectoryPathA(home() + "/file"));
  EXPECT_FALSE(createDirectoryPathA(home() + "/file/below"));

  EXPECT_EQ(makeDirectories(home() + "/mk/a/b/"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(home() + "/mk/a/b"));
  // A single 300-character component under the root gives -1.
  EXPECT_EQ(makeDirectories("/" + std::string(300, 'x')), -1);

  // With false, removeDirectoryTree empties the folder but keeps it; with true it removes the
  // folder too. An empty path is refused.
  EXPECT_TRUE(removeDirectoryTree(home() + "/made", false));
  EXPECT_TRUE(std::filesystem::is_directory(home() + "/made"));
  EXPECT_FALSE(std::filesystem::exists(home() + "/made/deep"));
  EXPECT_TRUE(removeDirectoryTree(home() + "/mk", true));
  EXPECT_FALSE(std::filesystem::exists(home() + "/mk"));
  EXPECT_FALSE(removeDirectoryTree("", true));
}

TEST(SysutilTime, CalendarRecordsBecomeUnixMillis) {
  SystemTime epoch;
  epoch.wYear = 1970;
  epoch.wMonth = 1;
  epoch.wDay = 1;
  epoch.wMilliseconds = 250;
  EXPECT_EQ(systemTimeToUnixMillis(epoch), 250u);
  // The record is read as UTC: midnight on 1 January 2024 is 19723 days after the epoch, so 19723
  // × 86400000 = 1704067200000 ms.
  SystemTime newYear{2024, 1, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(systemTimeToUnixMillis(newYear), 1704067200000ull);
  uint64_t before = currentTimeMillis();
  // An all-zero record yields the current time. The check allows 1 ms of slack against the clock
  // readings on either side.
  uint64_t now = systemTimeToUnixMillis(SystemTime{});
  uint64_t after = currentTimeMillis();
  EXPECT_GE(now + 1, before);
  EXPECT_LE(now, after + 1);
  EXPECT_EQ(formatLocalTime("%Y").size(), 4u);
}

// lum_exitwith takes an exit code, then optionally a delay in milliseconds, an output file and an
// argument to record. runProcessAndWait is true for exit code 0, when the timeout ends before the
// child does, and at once when the timeout is 0.
TEST(SysutilProcess, RunAndWaitAgainstRealChildren) {
  std::wstring helper = utf8ToWide(lumtest::binaryDir() + "/lum_exitwith");
  struct Case {
    const wchar_t* parameters;
    unsigned timeoutMs;
    bool expected;
  } cases[] = {
      {L"0", 5000, true},      // ends with 0
      {L"1", 5000, false},     // ends with 1
      {L"0 1000", 100, true},  // still running when the wait ends
      {L"1 1000", 0, true},    // not waited for
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runProcessAndWait(helper, c.parameters, L"", c.timeoutMs), c.expected) << wideToUtf8(c.parameters);
  }
  // A program that cannot be started is false even with timeout 0, so a failed launch is reported
  // without any waiting.
  EXPECT_FALSE(runProcessAndWait(utf8ToWide(home() + "/missing"), L"", L"", 1000));
  EXPECT_FALSE(runProcessAndWait(utf8ToWide(home() + "/missing"), L"", L"", 0));

  // Quoted parameters reach the program as single arguments.
  std::string out = home() + "/out.txt";
  // The working directory is the home. The recorded line "arg=a b" shows that the quoted text
  // arrived as one argument with its space kept.
  EXPECT_TRUE(runProcessAndWait(helper, utf8ToWide("0 0 \"" + out + "\" \"a b\""), utf8ToWide(home()), 5000));
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("arg=a b\n"), std::string::npos) << text;
}

// The work area is announced as x y width height but reported as left top right bottom. For
// example, 0 24 1280 1000 gives right 0+1280 and bottom 24+1000=1024, and 64 0 1216 1024 gives
// right 64+1216=1280. With nothing announced, the work area equals the full screen.
TEST(SysutilMonitor, TheScreenAndTheWorkAreaTheWindowManagerAnnounces) {
  const std::string child = lumtest::binaryDir() + "/lum_monitorrect_child";
  struct Case {
    std::vector<std::string> workArea;  // announced on the root window; none: no window manager
    std::string expected;
  } cases[] = {
      {{}, "full 0 0 1280 1024\nwork 0 0 1280 1024\n"},
      {{"0", "24", "1280", "1000"}, "full 0 0 1280 1024\nwork 0 24 1280 1024\n"},
      {{"64", "0", "1216", "1024"}, "full 0 0 1280 1024\nwork 64 0 1280 1024\n"},
  };
  for (const auto& c : cases) {
    // The display's server runs with -noreset: started afresh when its last client leaves, it would lose
    // the announced area. The child plays the window manager's part itself, so the display has none
    // (--bare): a manager would announce its own area, and none at all is a case.
    std::vector<std::string> arguments = {"--screen", "1280x1024x24", "--bare", child};
    // The four numbers follow the child's path; the child announces an area only when it gets
    // exactly four arguments.
    arguments.insert(arguments.end(), c.workArea.begin(), c.workArea.end());
    const lumtest::ChildRun run = lumtest::runChild(lumtest::binaryDir() + "/xvfbrun", arguments);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
  // No display at all: an empty rectangle, and still true.
  const lumtest::ChildRun bare = lumtest::runChild(child, {}, {{"DISPLAY", ":999"}});
  EXPECT_EQ(bare.exitCode, 0) << bare.output;
  EXPECT_NE(bare.output.find("full 0 0 0 0\nwork 0 0 0 0\n"), std::string::npos) << bare.output;
}

TEST(SysutilBase64, CapacityRules) {
  const unsigned char one[] = {'M'};
  char buffer[16];
  // One byte encodes to four characters, yet capacity 5 is refused and only 6 is accepted.
  EXPECT_EQ(base64Encode(one, 1, buffer, 5), -1);
  EXPECT_EQ(base64Encode(one, 1, buffer, 6), 4);
  EXPECT_STREQ(buffer, "TQ==");
  unsigned char bytes[16];
  // The decoder also needs room for a terminating NUL after the bytes.
  EXPECT_EQ(base64Decode("TWFu", bytes, 5), 3);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(base64Decode("TWFu", bytes, 4), -1);
}

TEST(SysutilBase64, PaddedTextNeverWritesPastTheBuffer) {
  // Heap buffers of the exact size, so that a byte past the end is an error of the address sanitizer.
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {{"QUJDRA==", "ABCD"}, {"QUJDRA", "ABCD"}, {"QUJDREU=", "ABCDE"}, {"TQ==", "M"}, {"Zm9vYmFy", "foobar"}};
  // Tries every capacity from 0 to size+2. Each accepted call must have capacity greater than the
  // byte count, write exactly those bytes, and put a 0 after them. Unpadded "QUJDRA" decodes the
  // same as padded "QUJDRA==".
  for (const auto& c : cases) {
    for (size_t capacity = 0; capacity <= c.bytes.size() + 2; ++capacity) {
      SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(capacity));
      std::unique_ptr<unsigned char[]> out(new unsigned char[capacity]);
      const int written = base64Decode(c.text, out.get(), capacity);
      if (written < 0) continue;  // refused
      ASSERT_EQ(written, static_cast<int>(c.bytes.size()));
      EXPECT_LT(c.bytes.size(), capacity);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.get()), c.bytes.size()), c.bytes);
      EXPECT_EQ(out[c.bytes.size()], 0);
    }
    // With room for the bytes and the NUL it fits.
    std::unique_ptr<unsigned char[]> out(new unsigned char[c.bytes.size() + 2]);
    EXPECT_EQ(base64Decode(c.text, out.get(), c.bytes.size() + 2), static_cast<int>(c.bytes.size())) << c.text;
  }
}

// The encoder pads each result to a multiple of four characters; "\0\xff\x10" shows that NUL and
// high bytes survive the round trip.
TEST(SysutilBase64, RoundTripsEveryLength) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},  {"foobar", "Zm9vYmFy"},
               {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const auto& c : cases) {
    std::string text, back;
    ASSERT_EQ(base64EncodeString(c.bytes, text), 0);
    EXPECT_EQ(text, c.text);
    ASSERT_EQ(base64DecodeString(c.text, back), 0);
    EXPECT_EQ(back, c.bytes);
  }
  std::string decoded;
  // CR and LF inside the text are skipped, and missing padding is accepted: "Zm8" still gives
  // "fo".
  ASSERT_EQ(base64DecodeString("Zm9v\r\nYmE", decoded), 0);
  EXPECT_EQ(decoded, "fooba");
  ASSERT_EQ(base64DecodeString("Zm8", decoded), 0);
  EXPECT_EQ(decoded, "fo");
  std::string ignored;
  // Empty input, or input that is nothing but padding, returns 1 instead of 0.
  EXPECT_EQ(base64EncodeString("", ignored), 1);
  EXPECT_EQ(base64DecodeString("", ignored), 1);
  EXPECT_EQ(base64DecodeString("====", ignored), 1);
  // '+' and '=' count as base64 characters; a space and a non-ASCII byte do not.
  EXPECT_FALSE(isNotBase64Char('+'));
  EXPECT_FALSE(isNotBase64Char('='));
  EXPECT_TRUE(isNotBase64Char(' '));
  EXPECT_TRUE(isNotBase64Char('\xC3'));
}

// Each vector is hashed both from memory and from a file stream, and md5HexOfStream closes the
// stream after reading it.
TEST(SysutilDigest, Rfc1321Suite) {
  struct Case {
    std::string text, md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(md5HexOfBuffer(c.text.data(), c.text.size()), c.md5);
    std::string path = home() + "/digest";
    std::ofstream(path, std::ios::binary) << c.text;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(md5HexOfStream(in), c.md5);
    EXPECT_FALSE(in.is_open());
  }
  // A null buffer with a nonzero length gives an empty string, as does a stream that never opened.
  EXPECT_EQ(md5HexOfBuffer(nullptr, 3), "");
  std::ifstream missing(home() + "/no-such-file");
  EXPECT_EQ(md5HexOfStream(missing), "");
}

// A space becomes '+'. Unreserved marks and alphanumerics stay as they are, and every other byte
// becomes %XX in upper-case hex. Decoding accepts either case.
TEST(SysutilText, FormEncoding) {
  EXPECT_EQ(urlEncode("a b&c"), "a+b%26c");
  EXPECT_EQ(urlEncode("-_.~Az9"), "-_.~Az9");
  EXPECT_EQ(urlEncode("\xE4\xB8\xAD/"), "%E4%B8%AD%2F");
  EXPECT_EQ(urlDecode("a+b%26c"), "a b&c");
  EXPECT_EQ(urlDecode("%e4%B8%ad"), "\xE4\xB8\xAD");
  // A truncated escape at the end empties the whole result, but a "%" followed by non-hex
  // characters is kept as it is.
  EXPECT_EQ(urlDecode("abc%4"), "");
  EXPECT_EQ(urlDecode("100%zz"), "100%zz");
}

TEST(SysutilText, SplittingAndNumbers) {
  using V = std::vector<std::string>;
  // Empty fields between separators are kept, a trailing empty field is dropped, separators may be
  // longer than one character, and empty input gives no fields.
  EXPECT_EQ(splitString("a,,b", ","), (V{"a", "", "b"}));
  EXPECT_EQ(splitString("a,b,", ","), (V{"a", "b"}));
  EXPECT_EQ(splitString("a**b**c", "**"), (V{"a", "b", "c"}));
  EXPECT_EQ(splitString("", ","), V{});
  EXPECT_EQ(splitWideString(L"x;y", L";"), (std::vector<std::wstring>{L"x", L"y"}));
  // Parsing stops at the first non-digit. The 64-bit version reaches the largest unsigned 64-bit
  // value.
  EXPECT_EQ(parseUnsigned("42abc"), 42u);
  EXPECT_EQ(parseUnsigned64("18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(intToString(-7), "-7");
  EXPECT_EQ(hexDigitValue('f'), 15);
  EXPECT_EQ(hexDigitValue('g'), -1);
  EXPECT_EQ(hexDigitChar(11), 'B');
}

TEST(SysutilFiles, LinesFromEitherEnd) {
  std::string path = home() + "/lines.txt";
  std::ofstream(path) << "one\ntwo\nthree\n";
  std::string line;
  // Positive line numbers count from 1 at the start and negative ones from the end: -1 is "three"
  // and -3 is "one". Zero and out-of-range numbers give -1, and a missing file gives -2.
  EXPECT_EQ(readFileLine(path, 1, line), 0);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(readFileLine(path, -1, line), 0);
  EXPECT_EQ(line, "three");
  EXPECT_EQ(readFileLine(path, -3, line), 0);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(readFileLine(path, 0, line), -1);
  EXPECT_EQ(readFileLine(path, 4, line), -1);
  EXPECT_EQ(readFileLine(home() + "/none", 1, line), -2);

  std::string file = home() + "/bytes";
  // Bytes are written with the embedded NUL kept, and appending adds after them. After the file is
  // rewritten empty, readFileBytes reports false.
  EXPECT_TRUE(writeFileBytes(utf8ToWide(file), std::string("a\0b", 3)));
  EXPECT_TRUE(appendToFile(file, "c"));
  std::string bytes;
  EXPECT_TRUE(readFileBytes(file, bytes));
  EXPECT_EQ(bytes, std::string("a\0bc", 4));
  EXPECT_TRUE(fileExists(file));
  EXPECT_FALSE(fileExists(home() + "/none"));
  EXPECT_TRUE(writeFileBytes(utf8ToWide(file), ""));
  EXPECT_FALSE(readFileBytes(file, bytes));
}

TEST(SysutilBytes, ScrambleRoundTrips) {
  unsigned char data[] = {0x00, 0x12, 0xAB, 0xFF};
  unsigned char original[sizeof data];
  std::memcpy(original, data, sizeof data);
  scrambleBytes(data, sizeof data, 0x5A);
  EXPECT_EQ(data[1], 0x84);  // 0x12 ^ 0x5A = 0x48, nibbles swapped
  // Unscrambling with the same key restores all four bytes, the edge values 0x00 and 0xFF
  // included.
  unscrambleBytes(data, sizeof data, 0x5A);
  EXPECT_EQ(std::memcmp(data, original, sizeof data), 0);
}

// Values come from the live machine. Both the home and an empty path report free space above zero,
// and a missing path reports 0.
TEST(SysutilMachine, FactsAreReadable) {
  EXPECT_NE(systemSummaryText().find("CPU Num:"), std::string::npos);
  EXPECT_GT(totalPhysicalMemoryGB(), 0.0f);
  EXPECT_LE(availablePhysicalMemoryGB(), totalPhysicalMemoryGB());
  EXPECT_GT(freeDiskSpaceGB(home()), 0.0f);
  EXPECT_GT(freeDiskSpaceGB(""), 0.0f);
  EXPECT_EQ(freeDiskSpaceGB("/no/such"), 0.0f);
  EXPECT_FALSE(isDiskSpaceLow(home()));
  // The memory load text must parse as a whole percentage between 0 and 100.
  int load = std::stoi(memoryLoadPercentText());
  EXPECT_GE(load, 0);
  EXPECT_LE(load, 100);
  EXPECT_EQ(resolveHostAddress("localhost"), "127.0.0.1");
  EXPECT_EQ(resolveHostAddress("no-such-host.invalid"), "");
}

TEST(SysutilMachine, RegistryTextsAndScale) {
  // Reading an absent value gives an empty string and leaves a dtclass.ini under the home's
  // .config/Lumora folder.
  EXPECT_EQ(readRegistryString("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass", "apphost"), "");
  EXPECT_TRUE(std::filesystem::exists(home() + "/.config/Lumora/dtclass.ini"));
  EXPECT_EQ(screenScaleFactor(), 1.0);
  std::filesystem::create_directories(home() + "/.config/Control Panel");
  std::ofstream(home() + "/.config/Control Panel/Desktop.ini") << "[WindowMetrics]\nAppliedDPI=192\n";
  // The scale factor is 1.0 by default. AppliedDPI=192 in the Desktop.ini file gives 2.0, twice
  // 96.
  EXPECT_EQ(screenScaleFactor(), 2.0);
}

TEST(SysutilMachine, NetworkNamesNeverCountLoopback) {
  // Exactly one of four names is allowed.
  std::string type = networkTypeName();
  EXPECT_TRUE(type == "Ethernet" || type == "Wifi" || type == "Ethernet&Wifi" || type == "Other") << type;
  std::string mac = firstMacAddress();
  // A found address is upper-case hex byte pairs joined by hyphens, and never the all-zero
  // address.
  if (!mac.empty()) {
    EXPECT_TRUE(std::regex_match(mac, std::regex(R"(([0-9A-F]{2}-)+[0-9A-F]{2})"))) << mac;
    EXPECT_NE(mac, "00-00-00-00-00-00");
  }
}

}  // namespace
