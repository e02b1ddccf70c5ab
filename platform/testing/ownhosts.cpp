#include "ownhosts.h"

#include "childrun.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lumtest {
namespace {

// Names the hosts file a child of inOwnHosts puts in place of /etc/hosts.
constexpr const char* kHostsFileVariable = "LUM_OWN_HOSTS_FILE";

// How long the child may take; the case's own limit ends a parent that waits longer.
constexpr int kChildLimitMs = 110000;

void skipCase(const std::string& why) {
  GTEST_MESSAGE_AT_(__FILE__, __LINE__, why.c_str(), ::testing::TestPartResult::kSkip);
}

// Each name of the hosts text with the addresses its lines give it.
std::map<std::string, std::set<std::string>> namesOf(const std::string& hosts) {
  std::map<std::string, std::set<std::string>> names;
  std::istringstream lines(hosts);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string address, name;
    if (!(fields >> address)) continue;
    while (fields >> name) names[name].insert(address);
  }
  return names;
}

// The addresses the resolver gives name, asked as POCO's look-up asks.
std::set<std::string> resolved(const std::string& name) {
  std::set<std::string> addresses;
  addrinfo hints{};
  hints.ai_flags = AI_ADDRCONFIG;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return addresses;
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    char text[NI_MAXHOST];
    if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
      addresses.insert(text);
    }
  }
  ::freeaddrinfo(list);
  return addresses;
}

// Whether a listener could take the address (any port).
bool bindable(const std::string& address) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    length = sizeof *v6;
  } else {
    return false;
  }
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
  ::close(fd);
  return bound;
}

bool loopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up && (request.ifr_flags & IFF_UP) == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

// In the child: /etc/hosts from the file, loopback up, and every name resolving to its addresses.
bool enterOwnHosts(const std::string& file) {
  ::unsetenv(kHostsFileVariable);  // the child's own children are plain
  if (::mount(file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
    skipCase(std::string("cannot put the hosts file in place of /etc/hosts: ") + std::strerror(errno));
    return false;
  }
  if (!loopbackUp()) {
    skipCase(std::string("cannot bring loopback up: ") + std::strerror(errno));
    return false;
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  for (const auto& [name, addresses] : namesOf(text.str())) {
    const std::set<std::string> found = resolved(name);
    for (const std::string& address : addresses) {
      if (!bindable(address)) {
        skipCase(address + " is not an address of loopback here");
        return false;
      }
      if (found.count(address) == 0) {
        std::string given;
        for (const std::string& one : found) given += " " + one;
        skipCase("the resolver gives " + name + " not " + address + " here but only:" +
                 (given.empty() ? " nothing" : given));
        return false;
      }
    }
  }
  return true;
}

std::string selfPath() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The child's reason for a skip (the line after its file and line), or its whole output.
std::string skipReason(const std::string& output) {
  const size_t skipped = output.find("Skipped\n");
  if (skipped == std::string::npos) return output;
  const size_t begin = skipped + 8;
  return output.substr(begin, output.find('\n', begin) - begin);
}

}  // namespace

bool inOwnHosts(const std::string& hosts) {
  if (const char* file = std::getenv(kHostsFileVariable)) return enterOwnHosts(file);

  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string caseName = std::string(info->test_suite_name()) + "." + info->name();
  static std::atomic<int> made{0};
  const std::string file = tempHome() + "/own-hosts-" + std::to_string(++made);
  std::ofstream(file) << hosts;

  std::vector<std::string> arguments;
  if (::geteuid() != 0) arguments = {"--user", "--map-root-user"};
  arguments.insert(arguments.end(), {"--mount", "--net", "--propagation", "private", selfPath(),
                                     "--gtest_filter=" + caseName});
  // The child's outcome reaches the program through this case only, not through a report file of its own.
  const ChildRun run =
      runChild("/usr/bin/unshare", arguments, {{kHostsFileVariable, file}, {"GTEST_OUTPUT", ""}}, kChildLimitMs);
  if (!run.started) {
    ADD_FAILURE() << "cannot start /usr/bin/unshare";
  } else if (!contains(run.output, "[ RUN      ] " + caseName)) {
    // unshare's own failure: its message is the output.
    skipCase("no namespaces for the case's own hosts file (a user namespace must be allowed for this user): " +
             run.output);
  } else if (contains(run.output, "[  SKIPPED ] " + caseName)) {
    skipCase(skipReason(run.output));
  } else if (!run.finished || run.exitCode != 0 || !contains(run.output, "[       OK ] " + caseName)) {
    ADD_FAILURE() << "in the case's own hosts file (exit " << run.exitCode << "):\n" << run.output;
  }
  return false;
}

uint16_t portNothingListensOn() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(probe);
  return port;
}

}  // namespace lumtest
