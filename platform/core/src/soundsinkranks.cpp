/*
 * Sets GStreamer's GST_PLUGIN_FEATURE_RANK so the JACK sink and source get a low rank when a JACK
 * server listens, and rank NONE otherwise. jackServerListens builds the server's socket path in a
 * folder from JACK_DEFAULT_SERVER and the user id and probes it with a connect.
 * withJackElementRanks appends a rank only for JACK elements the variable does not already name,
 * and rankJackElements writes the result back.
 */
#include "platform/soundsinkranks.h"

#include "platform/plaintext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

const char* const kJackElements[] = {"jackaudiosink", "jackaudiosrc"};

std::string jackServerName() {
  const char* named = std::getenv("JACK_DEFAULT_SERVER");
  std::string name = named && *named ? named : "default";
  for (char& c : name) {
    // Slashes are replaced so the name stays a single path component.
    if (c == '/' || c == '\\') c = '_';
  }
  return name;
}

// A non-blocking connect: a listening server takes it at once (or has its queue full), a socket file
// without one refuses it.
bool acceptsConnections(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that does not fit sun_path with its terminator counts as no server.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  // EAGAIN (full listen queue) and EINPROGRESS both show a listener; a refused connect or a
  // missing file does not.
  const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
                         errno == EAGAIN || errno == EINPROGRESS;
  ::close(socket);
  return connected;
}

bool namesElement(const std::string& ranks, const std::string& element) {
  size_t start = 0;
  while (start <= ranks.size()) {
    size_t end = ranks.find(',', start);
    if (end == std::string::npos) end = ranks.size();
    const size_t colon = ranks.find(':', start);
    // Example: in "jackaudiosink:0,x:PRIMARY" only the first entry names jackaudiosink, so the
    // user's rank for it is kept.
    if (colon != std::string::npos && colon < end && trimmed(ranks.substr(start, colon - start)) == element) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool jackServerListens(const std::string& folder) {
  const std::string server = jackServerName();
  const std::string socket = std::getenv("JACK_PROMISCUOUS_SERVER")
                                 ? folder + "/jack_" + server + "_0"
                                 : folder + "/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
  return acceptsConnections(socket);
}

std::string withJackElementRanks(const std::string& ranks, bool serverListens) {
  std::string result = ranks;
  for (const char* element : kJackElements) {
    if (namesElement(ranks, element)) continue;
    // Example: an empty variable with a listening server becomes
    // "jackaudiosink:MARGINAL,jackaudiosrc:MARGINAL".
    if (!result.empty() && result.back() != ',') result += ',';
    result += std::string(element) + (serverListens ? ":MARGINAL" : ":NONE");
  }
  return result;
}

void rankJackElements() {
  const char* set = std::getenv("GST_PLUGIN_FEATURE_RANK");
  const std::string ranks = set ? set : "";
  const std::string ranked = withJackElementRanks(ranks, jackServerListens());
  // The environment is written only when a rank was added.
  if (ranked != ranks) ::setenv("GST_PLUGIN_FEATURE_RANK", ranked.c_str(), 1);
}

}  // namespace platform
