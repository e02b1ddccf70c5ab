#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// The system-utility unit: stateless free functions shared by the classroom, the launcher, httpagent and
// hostagent. Wide strings hold whole code points; folders are returned with a trailing '/'.
namespace sysutil {

// ---- Text conversions (the local 8-bit code page and the "chs" locale are UTF-8 on this platform) ----

// UTF-8 to wide text, up to the first NUL; malformed bytes become U+FFFD.
std::wstring utf8ToWide(const std::string& utf8);
// Wide text to UTF-8 over the whole string, embedded NULs included.
std::string wideToUtf8(const std::wstring& wide);
// Local code page text to UTF-8, up to the first NUL.
std::string ansiToUtf8(const std::string& ansi);
// Local code page text to wide text over the whole byte length (embedded NULs kept).
std::wstring ansiToWide(const std::string& ansi);
// UTF-8 to the local code page, up to the first NUL.
std::string utf8ToAnsi(const std::string& utf8);
std::wstring chsToWide(const std::string& chs);
std::string wideToChs(const std::wstring& wide);
std::string chsToUtf8(const std::string& chs);
// Throws std::range_error("bad conversion") for malformed UTF-8.
std::string utf8ToChs(const std::string& utf8);

// ---- GUIDs ----

// "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}", 38 characters, only the third group in lower case; empty
// when no GUID can be made.
std::wstring formatGuid();
// 32 hexadecimal characters (third group lower case); empty after writing "create guid error\n" to
// standard error when no GUID can be made.
std::string newGuidHex();

// ---- Folders ----

std::wstring localAppDataDirectory();
std::string localAppDataDirectoryA();
std::wstring executableDirectory();
std::string executableDirectoryUtf8();
std::wstring getTempDirectory();
std::wstring currentDirectory();
// Folder of the module that holds this unit's code (the library's folder when the unit is in one).
std::wstring moduleDirectory();
// Folder of a loaded module (a handle from dlopen), or of the module holding this unit for null.
std::string moduleDirectoryA(void* module);

// Creates every missing folder of an absolute path ('\\' or '/' separated); false for a relative or
// network path or when a level cannot be made (the levels already made stay).
bool createDirectoryPath(const std::wstring& path);
bool createDirectoryPathA(const std::string& path);
// Walks a path of at most 260 characters and creates each missing prefix at every separator: 0, the
// creation's error code, or -1 for a longer path.
int makeDirectories(const std::string& path);
// Deletes the files and, recursively, the sub-folders of a folder, and the folder itself when asked.
bool removeDirectoryTree(const std::string& path, bool removeSelf);

// ---- Time ----

// A calendar time broken into its fields, month and day counted from 1 (the day of the week is not read).
struct SystemTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

uint64_t currentTimeMillis();
// Milliseconds since 1970 of a UTC calendar time; a record whose year is 0 means now.
uint64_t systemTimeToUnixMillis(SystemTime time);
// The current local time formatted by a strftime pattern, at most 63 bytes.
std::string formatLocalTime(const char* pattern);

// ---- Processes ----

// Starts a program (its parameters split as a Windows command line, never through a shell) and waits
// at most timeoutMs for it (0: no wait). True when it started and ended with exit code 0, or still runs.
bool runProcessAndWait(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                       unsigned timeoutMs);
// Ids of the user's processes whose executable name equals name without regard to case, this process
// excluded; true when any was found.
bool findProcessIds(const std::wstring& name, std::vector<unsigned long>& ids);
// Id of the first of the user's processes whose executable name equals name exactly; 0 when none.
unsigned long findProcessByName(const std::wstring& name);
void terminateProcesses(std::vector<unsigned long>& ids);
// Ends every process of the user whose executable name equals name.
void terminateProcessesByName(const std::string& name);
std::wstring processCommandLine(unsigned long pid);

// ---- Formatting, files, texts ----

// printf into a caller buffer of 260 characters.
int formatToPathBuffer(char* buffer, const char* format, ...);

bool fileExists(const std::string& path);
bool readFileBytes(const std::string& path, std::string& bytes);
// The line-th line from the start (line > 0) or from the end (line < 0): 0, -1 for 0 or too few lines,
// -2 when the file cannot be opened.
int readFileLine(const std::string& path, int line, std::string& text);
bool appendToFile(const std::string& path, const std::string& bytes);
bool writeFileBytes(const std::wstring& path, const std::string& bytes);

std::vector<std::string> splitString(const std::string& text, const std::string& delimiter);
std::vector<std::wstring> splitWideString(const std::wstring& text, const std::wstring& delimiter);
unsigned parseUnsigned(const std::string& text);
uint64_t parseUnsigned64(const std::string& text);
std::string intToString(int value);

int hexDigitValue(char digit);
char hexDigitChar(int value);
std::string urlEncode(const std::string& bytes);
std::string urlDecode(const std::string& text);

// Base64 into a caller's buffer. Both directions answer the number of characters or bytes written and put
// a NUL after them; they answer -1 when the buffer cannot hold that with one byte to spare (the check runs
// before each group of four characters, so a full buffer fails before it overflows). The decoder skips
// every character outside the alphabet, '=' included. The string forms answer 0 when done and 1 on failure,
// an empty input or an empty result included.
int base64Encode(const unsigned char* bytes, size_t length, char* out, size_t capacity);
int base64Decode(const char* text, unsigned char* out, size_t capacity);
int base64EncodeString(const std::string& bytes, std::string& text);
int base64DecodeString(const std::string& text, std::string& bytes);
bool isNotBase64Char(char c);

std::string md5HexOfBuffer(const void* data, size_t length);
std::string md5HexOfStream(std::ifstream& stream);

void scrambleBytes(unsigned char* bytes, size_t length, unsigned char key);
void unscrambleBytes(unsigned char* bytes, size_t length, unsigned char key);

// ---- Machine facts ----

std::string cpuNameFromRegistry();
std::string productNameFromRegistry();
std::string systemSummaryText();
// A text value of a registry key (the platform's INI mapping); the key's file is made when missing.
std::string readRegistryString(const std::string& keyPath, const std::string& valueName);
double screenScaleFactor();
bool isWindows7OrLater();

// A screen rectangle: left and top inside, right and bottom just outside.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
// The primary screen's rectangle, or with workArea its work area (what the window manager leaves free of
// its panels, "_NET_WORKAREA"; the whole screen when it names none). Always true; without a display the
// rectangle is empty.
bool monitorRect(Rect& rect, bool workArea);
float availablePhysicalMemoryGB();
float totalPhysicalMemoryGB();
std::string memoryLoadPercentText();
// Free space for the caller on the volume of path (the local application-data folder's for ""), in GiB.
float freeDiskSpaceGB(const std::string& path);
bool isDiskSpaceLow(const std::string& path);
// Whole-system CPU usage over one second, in percent.
std::string systemCpuUsageText();

// ---- Network ----

std::string firstMacAddress();
std::string networkTypeName();
bool isInterfaceOperational(int index);
std::string resolveHostAddress(const std::string& host);
bool probeInternetReachable();

}  // namespace sysutil
