#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <vector>

class QWidget;

// Common functions of both programs: the shared data folder and its sub-folders, "config.ini", registry
// values, start-up folder set-up and clean-ups, processes, machine checks and small text helpers. They run
// on the GUI thread and report failures only through their results and the log.
namespace ComFunction {

// --- The shared data folder (both programs arrive at the same one); computed on every call.
QString appDataDir();  // ends in "/"
QString configFilePath();
QString coursewareDir();
QString tempDir();
QString crashDir();
QString logsDir();
QString fileResourceDir();  // no trailing "/"
QString handwritingDir();   // no trailing "/"
QString browserCacheDir();
QString launcherBrowserCacheDir();

// --- Start-up set-up.
// Creates the data folder (with its parents), then its "logs/", "crash/" and "courseware/" folders.
void createAppDirs();
// Empties and removes the cache folders of earlier versions.
void removeOldCacheDirs();
void initAppDirs();

// --- "config.ini" of the data folder, one group and key at a time.
QVariant readConfigValue(const QString& group, const QString& key, const QVariant& defaultValue = QVariant());
void writeConfigValue(const QString& group, const QString& key, const QVariant& value);
// Removes the key from the group, or the whole group when key is empty.
void removeConfigValue(const QString& group, const QString& key);
// Deletes the data folder's entries whose names contain "config.ini" without being it.
void removeStrayConfigFiles();

// --- Registry values.
// The service's API base URL: "apphost" of HKCU\Software\Lumora\dtclass; when that is empty, the
// default API host, which is then written there.
QString appHost();
// The API host used when none is configured (a build setting).
QString defaultAppHost();
// Deletes the log files when the log-shipping service asked for it ("Delog" true), and leaves "Delog"
// false (created when missing). A log that a running program holds stays; so does every log on a file
// system that refuses the lock telling whether one is held: returns how many stayed for that reason (the
// clearing runs before the daily log is open, so the caller says so there).
int clearLogsIfRequested();
// 2.0 when the desktop's applied DPI is at least twice 96, else 1.0.
double dpiScaleFactor();

// --- Clean-ups by age. Entries whose last modification lies maxAge seconds or more before now are
// deleted; entries modified later than now stay.
enum class AgedEntries { Files, Folders };
void removeOlderThan(const QString& folder, qint64 maxAgeSeconds, AgedEntries kind, qint64 nowSeconds);
void ResourceFileDel();        // files of fileResourceDir, 7 days
void clearSsoundAudioFiles();  // files of the data folder's "ssoundAudioFile/", 7 days
void clearOldCourseware();     // sub-folders of coursewareDir, 1 day
void clearCourseware();
void clearFileSavePath();

// --- Folders.
// Deletes the folder's whole content, then the folder and every parent that is then empty. False for an
// empty path; true for a missing folder. Symbolic links are removed, never followed.
bool DelDir(const QString& path);
// DelDir; true when the folder is gone afterwards.
bool removeDir(const QString& path);
// Deletes the folder's entries as files; sub-folders stay and make the result false.
bool clearDir(const QString& path);
bool copyDir(const QString& from, const QString& to, bool overwrite);
void copyDirExcept(const QString& from, const QString& to, const QStringList& skip);
bool isDirWritable(const QString& folder);
// Depth first, in listing order, without following links: the absolute path of the first file named
// fileName (case-sensitive), else "".
QString findFileRecursive(const QString& folder, const QString& fileName);

// --- Processes. Only processes of the current user are found or ended, by exact executable name
// (a Windows name such as "LessonHall.exe" stands for the program "LessonHall").
// Appends the ids of the processes named exeName (any letter case), the own process left out; true
// when the list is not empty.
bool findProcessesByName(const wchar_t* exeName, std::vector<unsigned long>* ids);
void killProcesses(std::vector<unsigned long> ids);
// Ends every other process whose executable name is exeName.
void killProcessByName(const QString& exeName);
// Takes the per-user lock named key for the rest of the process's life; false while another process
// holds it. The first call's key is kept; later calls try the same lock again.
bool createSingleInstanceLock(const char* key);
// Starts file with the parameters (split like a command line, never through a shell) in folder; a
// file that is no program is opened with the desktop's handler. Without wait: 0 once started; with
// wait: its exit code after at most 2000 ms, kStillActive while it runs. An errno value when it
// cannot be started.
int shellExecute(const QString& file, const QString& parameters, const QString& folder, const QString& verb,
                 bool wait);
constexpr int kStillActive = 259;

// --- Machine checks and facts.
// Free space for the user on the volume holding path, in MiB; 0 when it cannot be queried.
uint64_t diskFreeSpaceMB(const QString& path);
bool DiskSpace(const QString& path, int minimumMB);
// Whether hardware-accelerated drawing is available: an OpenGL context can be created and made current.
bool isD3D9ExAvailable();
bool isDwmCompositionEnabled();
// Position of the window's screen among the application's screens; 0 when none matches.
int monitorIndexOfWindow(const QWidget* window);
// The pen-tablet library beside the program.
bool LoadWintab();
bool FreeWintab();
double processCpuUsage();
double memoryLoad();
double availableMemoryMB();
QString macAddress();
QString systemVersion();
QString systemInfoText();
QJsonObject systemInfoJson();
int networkType();

// Gives the widget the program's mouse picture ("/ic_mouse" of the widget library's settings), hot spot at
// its top left; a picture that cannot be loaded leaves the cursor as it is.
void setMouseCursor(QWidget* widget);

// Design sizes (1366 x 728) turned into sizes on the default screen's available area; not rounded.
double scaledWidth(int value);
double scaledHeight(int value);

// --- Text helpers.
// Cuts the UTF-8 form of text at every separator; empty pieces stay unless skipEmpty.
std::vector<QString> splitString(const QString& text, char separator, bool skipEmpty);
// Lower-case hex digest of a file with a QCryptographicHash::Algorithm; "" when it cannot be read.
QString fileHash(const QString& path, int algorithm);
// A text of 32 characters as it is; otherwise hex(MD5(hex(MD5(Latin-1 bytes)))).
QString doubleMd5(const QString& text);
QString hexText(uint32_t value);  // "0x" and 8 upper-case digits
QJsonObject jsonObjectFromString(const QString& text);
QJsonArray jsonArrayFromString(const QString& text);
QString jsonObjectToString(const QJsonObject& object);
QString jsonArrayToString(const QJsonArray& array);
QString appendChar(const QString& text, QChar character);
// Sets the query item key to value (replacing any earlier one, appended last); a URL with a fragment
// gets the item in the fragment, read as a URL of its own.
QString setUrlQueryItem(QUrl url, const QString& key, const QString& value);
// XORs each byte of the text's UTF-8 form with the byte at the same position of firstKey, then of
// secondKey (positions past a key's end stay); the bytes come back one character each.
QString scrambleText(const QString& text, const QByteArray& firstKey, const QByteArray& secondKey);

}  // namespace ComFunction
