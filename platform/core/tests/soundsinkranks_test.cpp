/*
 * Tests the helpers that rank the JACK GStreamer elements and decide whether a JACK server answers
 * in a folder. withJackElementRanks appends rank entries to a GST_PLUGIN_FEATURE_RANK-style list,
 * lowering the elements without a server and leaving alone any entry the list already sets.
 * jackServerListens must count only a socket file that takes connections and whose name fits the
 * current uid, JACK_DEFAULT_SERVER and JACK_PROMISCUOUS_SERVER. The helper classes set environment
 * variables per scope and create socket files in a fresh folder for each case. rankJackElements is
 * then run against the real environment, where a second call must add nothing.
 */
#include "platform/soundsinkranks.h"
#include "testenvironment.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

namespace {

// An environment variable set (or unset) for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied, since a later setenv may replace the storage getenv's pointer
    // refers to.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value means the variable is unset for the scope.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    // A variable that did not exist before is unset again, not left empty.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

// A Unix socket bound at a path, listening or (as one a server left when it ended) not.
class SocketAt {
 public:
  SocketAt(const std::string& path, bool listening) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The value-initialised address keeps the last byte of sun_path zero, so a long path is cut,
    // never unterminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // True only if bind worked and, for a listening socket, listen worked too.
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
             (!listening || ::listen(fd_, 4) == 0);
    // The file stays at the path with no socket behind it, so a connection to it is refused.
    if (!listening) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SocketAt() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

std::string freshFolder(const std::string& name) {
  const std::string folder = lumtest::tempHome() + "/" + name;
  // Clearing what an earlier run left keeps stale socket files from deciding a case.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(SoundSinkRanks, JackElementsRankedOutWithoutAServerAndLastWithOne) {
  struct Case {
    const char* given;
    // Whether a server is taken to answer: false ranks both elements NONE, true MARGINAL.
    bool server;
    // The whole expected list, so order, spacing and separators are checked too.
    const char* ranks;
  } cases[] = {
      {"", false, "jackaudiosink:NONE,jackaudiosrc:NONE"},
      {"", true, "jackaudiosink:MARGINAL,jackaudiosrc:MARGINAL"},
      {"pulsesink:NONE", false, "pulsesink:NONE,jackaudiosink:NONE,jackaudiosrc:NONE"},
      {"vaapidecodebin:MAX,", true, "vaapidecodebin:MAX,jackaudiosink:MARGINAL,jackaudiosrc:MARGINAL"},
      // What the environment ranks stays as it is.
      {"jackaudiosink:PRIMARY", false, "jackaudiosink:PRIMARY,jackaudiosrc:NONE"},
      {"jackaudiosrc:NONE,jackaudiosink:MAX", true, "jackaudiosrc:NONE,jackaudiosink:MAX"},
      {" jackaudiosink :300,jackaudiosrc:0", false, " jackaudiosink :300,jackaudiosrc:0"},
      // Names that only contain the elements' names, or carry no rank, rank nothing of theirs.
      {"myjackaudiosink:MAX,jackaudiosrc", false, "myjackaudiosink:MAX,jackaudiosrc,jackaudiosink:NONE,jackaudiosrc:NONE"},
  };
  for (const Case& c : cases) EXPECT_EQ(withJackElementRanks(c.given, c.server), c.ranks) << "'" << c.given << "'";
}

TEST(SoundSinkRanks, AServerListensOnlyWhereItsSocketTakesAConnection) {
  // Socket names carry the uid: for uid 1000 the default one is "jack_default_1000_0", while the
  // anotherUser case uses 1001 and must not count.
  const std::string uid = std::to_string(::getuid());
  struct Case {
    const char* name;
    const char* server;       // JACK_DEFAULT_SERVER
    const char* promiscuous;  // JACK_PROMISCUOUS_SERVER
    std::string socket;       // the file made in the folder, empty for none
    // listening: whether that socket takes connections; listens: what jackServerListens must
    // answer.
    bool listening;
    bool listens;
  } cases[] = {
      {"none", nullptr, nullptr, "", false, false},
      {"default", nullptr, nullptr, "jack_default_" + uid + "_0", true, true},
      {"leftBehind", nullptr, nullptr, "jack_default_" + uid + "_0", false, false},
      {"anotherUser", nullptr, nullptr, "jack_default_" + std::to_string(::getuid() + 1) + "_0", true, false},
      {"named", "studio", nullptr, "jack_studio_" + uid + "_0", true, true},
      {"namedOther", "studio", nullptr, "jack_default_" + uid + "_0", true, false},
      {"slashes", "a/b\\c", nullptr, "jack_a_b_c_" + uid + "_0", true, true},
      {"emptyName", "", nullptr, "jack_default_" + uid + "_0", true, true},
      {"allUsers", nullptr, "", "jack_default_0", true, true},
      {"allUsersNotOurs", nullptr, "", "jack_default_" + uid + "_0", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set or cleared for this case and restored as the iteration ends, before
    // the next case.
    ScopedVariable server("JACK_DEFAULT_SERVER", c.server);
    ScopedVariable promiscuous("JACK_PROMISCUOUS_SERVER", c.promiscuous);
    const std::string folder = freshFolder(std::string("jack-") + c.name);
    // The socket stays open until the iteration ends, so it still listens while jackServerListens
    // runs.
    std::optional<SocketAt> socket;
    if (!c.socket.empty()) {
      socket.emplace(folder + "/" + c.socket, c.listening);
      ASSERT_TRUE(socket->bound());
    }
    EXPECT_EQ(jackServerListens(folder), c.listens);
  }
}

TEST(SoundSinkRanks, TheProgramsKeepWhatTheEnvironmentRanks) {
  // No JACK server answers in a folder of the test's own: the JACK elements are ranked out, beside the
  // ranks the environment sets; a second call changes nothing.
  ScopedVariable server("JACK_DEFAULT_SERVER", "lumtest-none");
  ScopedVariable ranks("GST_PLUGIN_FEATURE_RANK", "pulsesink:SECONDARY");
  rankJackElements();
  EXPECT_STREQ(std::getenv("GST_PLUGIN_FEATURE_RANK"), "pulsesink:SECONDARY,jackaudiosink:NONE,jackaudiosrc:NONE");
  // The value already ranks both elements, so nothing may be appended twice.
  rankJackElements();
  EXPECT_STREQ(std::getenv("GST_PLUGIN_FEATURE_RANK"), "pulsesink:SECONDARY,jackaudiosink:NONE,jackaudiosrc:NONE");

  // Destroyed first, this restores the value rankJackElements wrote; the outer ScopedVariable then
  // restores the one from before the test.
  ScopedVariable unset("GST_PLUGIN_FEATURE_RANK", nullptr);
  rankJackElements();
  EXPECT_STREQ(std::getenv("GST_PLUGIN_FEATURE_RANK"), "jackaudiosink:NONE,jackaudiosrc:NONE");
}

}  // namespace
