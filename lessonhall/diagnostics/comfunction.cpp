/*
 * Everything here is built around one shared data folder. The folder getters derive every
 * subfolder from appDataDir, and initAppDirs creates the log, crash and courseware folders and
 * then deletes older cache folders. Settings are kept in two places: config.ini, read through a
 * fresh QSettings per call, and registry-style keys from platform::openRegistryKey, which store a
 * default the first time one is missing. The age-based clean-ups all go through removeOlderThan,
 * which hands whole subfolders to DelDir. The remaining functions wrap process control, machine
 * facts, screen scaling, hashing and JSON or URL text, so callers need only this namespace.
 */
#include "comfunction.h"

#include "getnettypeinfo.h"
#include "getsysinfo.h"
#include "logline.h"
#include "platform/datafolder.h"
#include "platform/desktopcomposition.h"
#include "platform/heldfiles.h"
#include "platform/namedobjects.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sysfacts.h"
#include "platform/textconv.h"
#include "widgetkit/widgetkit.h"

#include <QCryptographicHash>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <QWidget>

#include <cerrno>
#include <memory>

#ifndef LUM_DEFAULT_APP_HOST
#error "LUM_DEFAULT_APP_HOST (the API host used when none is configured) comes from the build"
#endif

namespace ComFunction {
namespace {

// Keys opened with platform::openRegistryKey: apphost is under kDtclassKey, Delog under
// kLivingSettingsKey, and AppliedDPI under kWindowMetricsKey.
const char kDtclassKey[] = "HKEY_CURRENT_USER\\Software\\Lumora\\dtclass";
const char kLivingSettingsKey[] = "HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings";
const char kWindowMetricsKey[] = "HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics";

// Ages in seconds for removeOlderThan: seven days and one day.
constexpr qint64 kWeekSeconds = 604800;
constexpr qint64 kDaySeconds = 86400;

// Every entry of a folder but "." and "..". Hidden here means a name starting with a dot, which is
// common in unpacked archives, so those are listed too.
constexpr QDir::Filters kEveryEntry = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// Folder cleared by clearSsoundAudioFiles.
QString ssoundAudioDir() { return appDataDir() + "ssoundAudioFile/"; }

// Removes every entry of a folder as a file; true when all went.
bool removeEntriesAsFiles(const QString& path) {
  QDir folder(path);
  bool all = true;
  // QDir::remove cannot delete a folder, so any subfolder stays and makes the result false.
  for (const QString& name : folder.entryList(kEveryEntry)) {
    if (!folder.remove(name)) all = false;
  }
  return all;
}

// Deletes everything inside a folder, sub-folders by recursion. A link to a folder is removed as the
// link; what it points at is not ours to delete. Sub-folders go with a plain removal: only the folder
// that DelDir was asked for takes its empty parents along.
void deleteContents(QDir folder) {
  for (const QFileInfo& entry : folder.entryInfoList(kEveryEntry)) {
    if (entry.isDir() && !entry.isSymLink()) {
      deleteContents(QDir(entry.absoluteFilePath()));
      // The subfolder is removed once it is emptied. A failure here is silent, unlike a failed
      // file removal, which is logged.
      QDir().rmdir(entry.absoluteFilePath());
    } else if (!folder.remove(entry.fileName())) {
      LUM_LOG_INFO("ComFunction", "DelDir", __LINE__) << entry.fileName() << "is remove faild!";
    }
  }
}

// Each call gets its own QSettings, which writes its changes back to the file when it is destroyed
// at the end of the calling function.
QSettings openConfig() { return QSettings(configFilePath(), QSettings::IniFormat); }

// The pen-tablet library while it is loaded.
std::unique_ptr<QLibrary>& wintabLibrary() {
  // Created on first use. It holds the library from a successful LoadWintab until FreeWintab
  // resets it.
  static std::unique_ptr<QLibrary> library;
  return library;
}

}  // namespace

// --- The shared data folder.

QString appDataDir() { return platform::sharedDataFolder(); }
// The getters that end in '/' can take a file name directly; fileResourceDir, handwritingDir and
// the two cache paths have no trailing '/'.
QString configFilePath() { return appDataDir() + "config.ini"; }
QString coursewareDir() { return appDataDir() + "courseware/"; }
QString tempDir() { return appDataDir() + "temp/"; }
QString crashDir() { return appDataDir() + "crash/"; }
QString logsDir() { return appDataDir() + "logs/"; }
QString fileResourceDir() { return appDataDir() + "fileResource"; }
QString handwritingDir() { return appDataDir() + "handwriting"; }
QString browserCacheDir() { return appDataDir() + "CefCache/LessonHall"; }
QString launcherBrowserCacheDir() { return appDataDir() + "CefCache/LessonLobby"; }

// --- Start-up set-up.

void createAppDirs() {
  QDir root;
  // The data folder's parent ($XDG_DATA_HOME) may not exist yet on a fresh account.
  root.mkpath(appDataDir());
  // A plain mkdir is enough, since these sit directly inside the folder made just above.
  for (const QString& folder : {logsDir(), crashDir(), coursewareDir()}) {
    if (!QFileInfo::exists(folder)) root.mkdir(folder);
  }
}

void removeOldCacheDirs() {
  const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Each old folder is emptied by clearDir and then removed with rmdir. clearDir removes only
  // files, so a folder that still has subfolders stays.
  for (const QString& folder : {generic + "/LessonHall", generic + "/LessonLobby/LessonLobby", appDataDir() + "preCache"}) {
    if (!QFileInfo(folder).isDir()) continue;
    clearDir(folder);
    QDir().rmdir(folder);
  }
}

void initAppDirs() {
  createAppDirs();
  removeOldCacheDirs();
}

// --- "config.ini".

QVariant readConfigValue(const QString& group, const QString& key, const QVariant& defaultValue) {
  QSettings config = openConfig();
  // beginGroup scopes the key, so ("local", "filesavepath") reads filesavepath under [local].
  config.beginGroup(group);
  return config.value(key, defaultValue);
}

void writeConfigValue(const QString& group, const QString& key, const QVariant& value) {
  QSettings config = openConfig();
  config.beginGroup(group);
  config.setValue(key, value);
}

void removeConfigValue(const QString& group, const QString& key) {
  QSettings config = openConfig();
  // An empty key removes the whole group with all of its keys.
  if (key.isEmpty()) {
    config.remove(group);
    return;
  }
  config.beginGroup(group);
  config.remove(key);
}

void removeStrayConfigFiles() {
  QDir folder(appDataDir());
  for (const QString& name : folder.entryList(kEveryEntry)) {
    // Deletes names that contain config.ini, such as "config.ini.bak", but keeps the exact file.
    if (name.contains("config.ini") && name != "config.ini") folder.remove(name);
  }
}

// --- Registry values.

QString defaultAppHost() { return QStringLiteral(LUM_DEFAULT_APP_HOST); }

QString appHost() {
  auto key = platform::openRegistryKey(kDtclassKey);
  QString host = key->value("apphost").toString();
  // A missing or empty value is replaced by the build's default and written back, so later reads
  // find it stored.
  if (host.isEmpty()) {
    host = defaultAppHost();
    key->setValue("apphost", host);
  }
  return host;
}

int clearLogsIfRequested() {
  auto key = platform::openRegistryKey(kLivingSettingsKey);
  // A missing Delog flag is created as false and nothing is removed. When the flag is true, each
  // log not held by a running program is removed, and the flag is set back to false whatever
  // happened. Returns how many files could not be tested for a lock.
  if (!key->childKeys().contains("Delog")) {
    key->setValue("Delog", false);
    return 0;
  }
  if (!key->value("Delog").toBool()) return 0;
  // A log that a running program still writes (another launcher's, the classroom's) keeps its name, as an
  // open file did where these programs were made: only what no program holds goes. Where the file system
  // cannot lock, no log can be told from one still written: they all stay, and are uploaded again.
  int unlockable = 0;
  QDir folder(logsDir());
  for (const QString& name : folder.entryList(kEveryEntry)) {
    // encodeName gives the path in the file system's byte form for the platform call.
    const auto removal = platform::removeUnlessHeld(QFile::encodeName(folder.absoluteFilePath(name)).toStdString());
    if (removal == platform::HeldFileRemoval::NotLockable) ++unlockable;
  }
  key->setValue("Delog", false);
  return unlockable;
}

double dpiScaleFactor() {
  auto key = platform::openRegistryKey(kWindowMetricsKey);
  if (!key->childKeys().contains("AppliedDPI")) return 1.0;
  // Same mapping as screenScaleFactor: 96 gives 1.0 and 192 gives 2.0. A non-number converts to 0,
  // which gives 1.0.
  return key->value("AppliedDPI").toInt() / 96 >= 2 ? 2.0 : 1.0;
}

// --- Clean-ups by age.

void removeOlderThan(const QString& folder, qint64 maxAgeSeconds, AgedEntries kind, qint64 nowSeconds) {
  // Deletes entries whose modification time is at least maxAgeSeconds before nowSeconds; entries
  // dated after nowSeconds stay. With the week limit, an entry 604800 seconds old goes and one
  // 604799 seconds old stays. Files mode looks at readable, writable files, hidden ones included.
  // Folders mode looks at subfolders: a link is removed as a link and a real folder goes through
  // DelDir.
  QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) {
    LUM_LOG_INFO("comFunction", "ResourceFileDel", __LINE__) << "There is not directory:" << folder;
    return;
  }
  const QDir::Filters filter = kind == AgedEntries::Files
                                   ? QDir::Files | QDir::Readable | QDir::Writable | QDir::Hidden | QDir::NoDotAndDotDot
                                   : QDir::Dirs | QDir::NoDotAndDotDot;
  const QFileInfoList entries = dir.entryInfoList(filter);
  for (int i = entries.size() - 1; i >= 0; --i) {
    const QFileInfo& entry = entries.at(i);
    const qint64 modified = entry.lastModified().toSecsSinceEpoch();
    if (modified > nowSeconds || nowSeconds - modified < maxAgeSeconds) continue;
    if (kind == AgedEntries::Files) {
      QFile::remove(entry.absoluteFilePath());
    } else if (entry.isSymLink()) {
      QFile::remove(entry.absoluteFilePath());
    } else {
      DelDir(entry.absoluteFilePath() + "/");
    }
  }
  LUM_LOG_INFO("comFunction", "ResourceFileDel", __LINE__) << "The directory clear:" << folder;
}

void ResourceFileDel() {
  removeOlderThan(fileResourceDir(), kWeekSeconds, AgedEntries::Files, QDateTime::currentSecsSinceEpoch());
}

void clearSsoundAudioFiles() {
  removeOlderThan(ssoundAudioDir(), kWeekSeconds, AgedEntries::Files, QDateTime::currentSecsSinceEpoch());
}

void clearOldCourseware() {
  removeOlderThan(coursewareDir(), kDaySeconds, AgedEntries::Folders, QDateTime::currentSecsSinceEpoch());
}

void clearCourseware() { DelDir(coursewareDir()); }

// An unset filesavepath reads as an empty string, which clearDir treats as nothing to do.
void clearFileSavePath() { clearDir(readConfigValue("local", "filesavepath", QString()).toString()); }

// --- Folders.

bool DelDir(const QString& path) {
  // An empty path is refused, and a missing folder counts as done. rmpath removes the folder and
  // then each parent that has become empty, so false means the folder itself stayed.
  if (path.isEmpty()) return false;
  QDir folder(path);
  if (!folder.exists()) return true;
  deleteContents(folder);
  return QDir().rmpath(folder.absolutePath());
}

bool removeDir(const QString& path) {
  if (!DelDir(path)) return false;
  // If DelDir left the folder in place, one plain rmdir is tried; a folder that is already gone
  // counts as success.
  return !QFileInfo::exists(path) || QDir().rmdir(path);
}

// An empty path counts as success. Only files and links are removed, so subfolders stay and make
// the result false.
bool clearDir(const QString& path) {
  if (path.isEmpty()) return true;
  return removeEntriesAsFiles(path);
}

// Creates only the target folder, not its parents. The copy stops at the first failure and leaves
// what was already copied. Without overwrite, an existing destination file makes QFile::copy fail,
// and with it the whole call.
bool copyDir(const QString& from, const QString& to, bool overwrite) {
  QDir source(from);
  QDir target(to);
  if (!target.exists() && !QDir().mkdir(to)) return false;
  for (const QFileInfo& entry : source.entryInfoList(kEveryEntry)) {
    const QString destination = target.filePath(entry.fileName());
    if (entry.isDir() && !entry.isSymLink()) {
      if (!copyDir(entry.absoluteFilePath(), destination, overwrite)) return false;
      continue;
    }
    if (entry.isDir()) continue;  // a link to a folder could lead in a circle
    if (overwrite && QFileInfo::exists(destination)) QFile::remove(destination);
    if (!QFile::copy(entry.absoluteFilePath(), destination)) return false;
  }
  return true;
}

// Names in skip are matched at every level, not only at the top. Failures are ignored, links to
// folders are passed over, and mkpath creates any missing parents.
void copyDirExcept(const QString& from, const QString& to, const QStringList& skip) {
  QDir source(from);
  QDir target(to);
  if (!target.exists()) QDir().mkpath(to);
  for (const QFileInfo& entry : source.entryInfoList(kEveryEntry)) {
    if (skip.contains(entry.fileName())) continue;
    const QString destination = target.filePath(entry.fileName());
    if (entry.isDir()) {
      if (!entry.isSymLink()) copyDirExcept(entry.absoluteFilePath(), destination, skip);
    } else {
      QFile::copy(entry.absoluteFilePath(), destination);
    }
  }
}

bool isDirWritable(const QString& folder) {
  // A file of a fresh name, so that no file of the user is overwritten or deleted by the probe.
  QTemporaryFile probe(folder + "/t.XXXXXX");
  // QTemporaryFile deletes the probe file when it goes out of scope.
  return probe.open();
}

// Searches depth-first without following links, and the first match wins. The order is Unsorted,
// so with duplicate names the match found may vary.
QString findFileRecursive(const QString& folder, const QString& fileName) {
  QDir dir(folder);
  if (!dir.exists()) return QString();
  for (const QFileInfo& entry :
       dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted)) {
    if (entry.isDir()) {
      QString found = findFileRecursive(entry.absoluteFilePath(), fileName);
      if (!found.isEmpty()) return found;
    } else if (entry.fileName() == fileName) {
      return entry.absoluteFilePath();
    }
  }
  return QString();
}

// --- Processes.

bool findProcessesByName(const wchar_t* exeName, std::vector<unsigned long>* ids) {
  // Null or empty names and a null list are refused. The name goes through programFileName before
  // matching, and matches are appended to ids.
  if (!exeName || !*exeName || !ids) return false;
  const std::string name = platform::programFileName(platform::wideToUtf8(exeName));
  for (long pid : platform::findProcessesByName(name, false, false)) ids->push_back(static_cast<unsigned long>(pid));
  return !ids->empty();
}

// ids is taken by value, so the caller's vector is left unchanged.
void killProcesses(std::vector<unsigned long> ids) {
  for (unsigned long id : ids) platform::killProcess(static_cast<long>(id));
}

void killProcessByName(const QString& exeName) {
  const std::string name = platform::programFileName(exeName.toStdString());
  // Each match is logged and killed; a failed kill is logged as critical and the loop goes on.
  for (long pid : platform::findProcessesByName(name, true, false)) {
    qDebug() << "kill recorder process ID =" << pid;
    if (!platform::killProcess(pid)) qCritical() << "Unable to get handle of process,Error is:" << errno;
  }
}

bool createSingleInstanceLock(const char* key) {
  // A lock file dies with its holder, so a crashed program never keeps the user out.
  static std::unique_ptr<platform::LockFile> lock;
  // The lock object lives for the whole process, so a second call retries the same lock instead of
  // making another. A null key becomes an empty name.
  if (!lock) lock = std::make_unique<platform::LockFile>(key ? key : "");
  return lock->lock(platform::LockFile::Mode::Exclusive, 0);
}

int shellExecute(const QString& file, const QString& parameters, const QString& folder, const QString& verb,
                 bool wait) {
  // Only an empty verb or "open" is accepted; anything else returns EINVAL. A non-executable file
  // goes to the desktop opener, and anything else is started with the split parameters. With wait,
  // the call waits up to 2000 ms and returns the exit code, or kStillActive. Without wait, it
  // returns 0 once the program has started. A failed start returns the reported error, or ENOENT
  // when there is none.
  if (!verb.isEmpty() && verb != "open") return EINVAL;
  const QFileInfo target(file);
  if (target.isFile() && !target.isExecutable()) {
    // A document goes to the desktop's opener, started as every program here is: with none of this
    // process's descriptors, which Qt's own detached start (under QDesktopServices) passes on.
    const QUrl document = QUrl::fromLocalFile(target.absoluteFilePath());
    return platform::openWithDesktop(document.toString(QUrl::FullyEncoded).toStdString()) ? 0 : ENOENT;
  }
  platform::StartOptions options;
  options.workingDirectory = folder.toStdString();
  platform::RunResult result = platform::runProcess(
      file.toStdString(), platform::splitCommandLine(parameters.toStdString()), wait ? 2000 : 0, options);
  if (!result.started) return result.error ? result.error : ENOENT;
  if (!wait) return 0;
  return result.finished ? result.exitCode : kStillActive;
}

// --- Machine checks and facts.

uint64_t diskFreeSpaceMB(const QString& path) {
  uint64_t bytes = 0;
  if (!platform::freeDiskBytes(path.toStdString(), bytes)) {
    LUM_LOG_CRITICAL("ComFunction", "DiskSapce", __LINE__) << "ERROR: Call to GetDiskFreeSpaceEx() failed.";
    return 0;
  }
  // Shifting by 20 gives whole MiB, rounded down: 1572864 bytes gives 1.
  return bytes >> 20;
}

bool DiskSpace(const QString& path, int minimumMB) {
  const uint64_t free = diskFreeSpaceMB(path);
  LUM_LOG_INFO("ComFunction", "DiskSpace", __LINE__) << path << free << "MB";
  // A failed query reads as 0 MB, so any positive minimum fails.
  return static_cast<qint64>(free) >= minimumMB;
}

// Checks that an OpenGL context can be created and made current on an offscreen surface. Both need
// a QGuiApplication, so without one the check fails first. The context is released before
// returning true.
bool isD3D9ExAvailable() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    LUM_LOG_CRITICAL("Main", "", __LINE__) << "load d3d9.dll failed!";
    return false;
  }
  QOpenGLContext context;
  if (!context.create()) {
    LUM_LOG_CRITICAL("Main", "", __LINE__) << "load d3d9.dll failed!";
    return false;
  }
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) {
    LUM_LOG_CRITICAL("Main", "", __LINE__) << "create d3d engine failed!";
    return false;
  }
  context.doneCurrent();
  LUM_LOG_INFO("Main", "", __LINE__) << "create d3d engine successed!";
  return true;
}

bool isDwmCompositionEnabled() { return platform::desktopCompositionActive(); }

int monitorIndexOfWindow(const QWidget* window) {
  if (!window) return 0;
  // Uses the screen under the frame's centre and falls back to the widget's own screen. A null
  // window, or a screen not in the list, gives 0.
  const QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
  if (!screen) screen = window->screen();
  const int index = QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen));
  return index < 0 ? 0 : index;
}

bool LoadWintab() {
  const QString path = QString::fromStdString(
      platform::joinPath(platform::executableDirectory(), platform::libraryFileName("Wintab32.dll")));
  // The library is stored only after a successful load, so a failed load leaves a library loaded
  // earlier in place.
  auto library = std::make_unique<QLibrary>(path);
  LUM_LOG_INFO("ComFunction", "LoadWintab", __LINE__) << "LoadLibraryA";
  if (!library->load()) {
    LUM_LOG_INFO("ComFunction", "LoadWintab", __LINE__) << " ErrorNo:" << library->errorString();
    return false;
  }
  wintabLibrary() = std::move(library);
  return true;
}

bool FreeWintab() {
  auto& library = wintabLibrary();
  // Nothing loaded counts as success. After a failed unload the QLibrary is kept, so a later call
  // can retry.
  if (!library) return true;
  LUM_LOG_INFO("ComFunction", "FreeWintab", __LINE__) << "start";
  const bool freed = library->unload();
  LUM_LOG_INFO("ComFunction", "FreeWintab", __LINE__) << "end";
  if (!freed) {
    LUM_LOG_CRITICAL("ComFunction", "FreeWintab", __LINE__) << "Error while free wintab32.dll:" << library->errorString();
    return false;
  }
  library.reset();
  return true;
}

double processCpuUsage() { return GetSysInfo().processCpuUsage(); }
double memoryLoad() { return GetSysInfo().memoryLoad(); }
double availableMemoryMB() { return GetSysInfo().availablePhysicalMemoryMB(); }
QString macAddress() { return GetSysInfo().macAddress(); }
QString systemVersion() { return GetSysInfo().systemVersion(); }
QString systemInfoText() { return GetSysInfo().systemInfoText(); }
QJsonObject systemInfoJson() { return GetSysInfo().systemInfoJson(); }
int networkType() { return GetNetTypeInfo().networkType(); }

void setMouseCursor(QWidget* widget) {
  if (!widget) return;
  const QPixmap picture(widgetkit::instance()->generateImageUrl("/ic_mouse", ""));
  // A cursor made of no picture would be invisible.
  if (picture.isNull()) return;
  // The hotspot is the picture's top-left corner.
  widget->setCursor(QCursor(picture, 0, 0));
}

// Scales a size designed for a 1366-wide screen to the primary screen's available width: with 1920
// available, 100 gives about 140.6. With no screen the factor is 1.
double scaledWidth(int value) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int width = screen ? screen->availableGeometry().width() : 1366;
  return static_cast<double>(value * width) / 1366.0;
}

// The same against a height of 728: with 1040 available, 100 gives about 142.9.
double scaledHeight(int value) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen ? screen->availableGeometry().height() : 728;
  return static_cast<double>(value * height) / 728.0;
}

// --- Text helpers.

std::vector<QString> splitString(const QString& text, char separator, bool skipEmpty) {
  // Splits the UTF-8 bytes on a single-byte separator and decodes each piece back. Unlike the
  // sysutil split, a trailing separator adds a last empty piece: "a,,b," gives a, "", b, "", or a,
  // b with skipEmpty. Empty text gives no pieces.
  std::vector<QString> pieces;
  if (text.isEmpty()) return pieces;
  const QByteArray bytes = text.toUtf8();
  int start = 0;
  for (;;) {
    const int end = bytes.indexOf(separator, start);
    const QByteArray piece = bytes.mid(start, end < 0 ? -1 : end - start);
    if (!piece.isEmpty() || !skipEmpty) pieces.push_back(QString::fromUtf8(piece));
    if (end < 0) break;
    start = end + 1;
  }
  return pieces;
}

QString fileHash(const QString& path, int algorithm) {
  // algorithm is a QCryptographicHash::Algorithm value. A number out of range, a file that won't
  // open or a failed read gives an empty string; otherwise the result is lowercase hex.
  if (algorithm < QCryptographicHash::Md4 || algorithm > QCryptographicHash::RealSha3_512) return QString();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(static_cast<QCryptographicHash::Algorithm>(algorithm));
  if (!hash.addData(&file)) return QString();
  return QString::fromLatin1(hash.result().toHex());
}

QString doubleMd5(const QString& text) {
  // A 32-character text is taken as already hashed and returned unchanged. Otherwise the result is
  // the MD5 of the lowercase hex MD5 of its Latin-1 bytes.
  if (text.size() == 32) return text;
  auto md5Hex = [](const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); };
  return QString::fromLatin1(md5Hex(md5Hex(text.toLatin1())));
}

// Zero-padded to eight digits and uppercased before the prefix: 255 gives "0x000000FF".
QString hexText(uint32_t value) { return "0x" + QString("%1").arg(value, 8, 16, QChar('0')).toUpper(); }

// The widget library holds the one implementation of these.
QJsonObject jsonObjectFromString(const QString& text) { return widgetkit::getJsonObjectFromString(text); }
QJsonArray jsonArrayFromString(const QString& text) { return widgetkit::getJsonArrayFromString(text); }
QString jsonObjectToString(const QJsonObject& object) { return widgetkit::getStringFromJsonObject(object); }
QString jsonArrayToString(const QJsonArray& array) { return widgetkit::getStringFromJsonArray(array); }

QString appendChar(const QString& text, QChar character) { return text + character; }

// Replaces every existing value of key with one new value. When the URL has a fragment, the item
// goes into the query inside the fragment instead, so a fragment "/p?a=1" becomes "/p?a=2".
QString setUrlQueryItem(QUrl url, const QString& key, const QString& value) {
  auto withItem = [&](QUrl target) {
    QUrlQuery query(target);
    query.removeAllQueryItems(key);
    query.addQueryItem(key, value);
    target.setQuery(query);
    return target;
  };
  if (url.hasFragment()) {
    const QUrl inner = withItem(QUrl(url.fragment(QUrl::FullyEncoded)));
    url.setFragment(inner.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString();
  }
  return withItem(url).toString();
}

// XORs each byte with the matching byte of each key, where that key reaches; bytes past both keys
// stay unchanged. Latin-1 maps each byte to one character, so every value survives in the QString.
QString scrambleText(const QString& text, const QByteArray& firstKey, const QByteArray& secondKey) {
  QByteArray bytes = text.toUtf8();
  for (int i = 0; i < bytes.size(); ++i) {
    if (i < firstKey.size()) bytes[i] = static_cast<char>(bytes[i] ^ firstKey[i]);
    if (i < secondKey.size()) bytes[i] = static_cast<char>(bytes[i] ^ secondKey[i]);
  }
  return QString::fromLatin1(bytes);
}

}  // namespace ComFunction
