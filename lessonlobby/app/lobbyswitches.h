#pragma once

#include <QString>

#include <cef/commandline.h>

#include <utility>
#include <vector>

// The launcher's process-wide browser switches, in the order they are set.
//
// Left out on purpose: "--remote-debugging-port" (the registry value "debug" would open the engine to
// every local process), "--no-sandbox", "disable-web-security" and "ignore-certificate-errors" (the
// engine adapter keeps them off the engine whatever the store holds). The proxy is no switch of the store:
// the request layer takes it from the process's command line as the upstream of its own proxy.
std::vector<std::pair<QString, QString>> lessonLobbySwitches(const QString& programFolder, bool useGpu);

// The [other] proxy of the launcher's settings onto the command line the engine starts from (the
// process's): "proxy-server" with the setting, or "no-proxy-server" when it is empty. Must run before the
// browser context starts.
void applyLobbyProxy(const QString& proxy, CefRefPtr<CefCommandLine> line);
