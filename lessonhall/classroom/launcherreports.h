#pragma once

#include <QByteArray>
#include <QString>

// The reports the classroom sends its launcher: one compact JSON object each, keys in sorted order.
namespace launcherreports {

// The launcher's main window, found by this title, and the dwData of its WM_COPYDATA.
inline constexpr char kLauncherWindowTitle[] = "LessonLobby";
inline constexpr unsigned IPC_COPYDATA_ID = 10000;
// How long a report waits for the launcher's window to take it.
inline constexpr int kSendTimeoutMs = 5000;

QByteArray initSucceed();
QByteArray initError(const QString& msg, int errorCode);
QByteArray reloadClassroom();
QByteArray roomExit();
QByteArray backLogin();

}  // namespace launcherreports
