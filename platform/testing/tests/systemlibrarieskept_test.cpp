// The sanitizer build's leak check and the system libraries a program unloads: a system library closed
// stays loaded until the check, so a block it keeps in a static of its own is no leak (Mesa's OpenGL
// driver keeps some), while a library of the build's own unloads as always and a block of our own that
// nothing points at is still reported, in a window program drawing with OpenGL as the tests' are.
#include "childrun.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

bool loaded(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

bool onAnXDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::string(platform) == "xcb";
}

struct Unloading {
  const char* what;
  std::string library;
  bool staysLoaded;
};

TEST(SystemLibrariesKept, AClosedSystemLibraryStaysLoadedAndOneOfTheBuildsGoes) {
  const Unloading cases[] = {
      // Installed with the build's packages, and used by nothing this program links.
      {"a system library", "libmp3lame.so.0", true},
      {"a library of the build's own", lumtest::binaryDir() + "/libentryprobe.so", false},
  };
  for (const Unloading& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(loaded(c.library)) << "already loaded before the case";
    void* handle = ::dlopen(c.library.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    EXPECT_EQ(::dlclose(handle), 0);
    EXPECT_EQ(loaded(c.library), c.staysLoaded);
  }
}

struct Drawing {
  const char* what;
  bool leaksABlock;
};

TEST(SystemLibrariesKept, AWindowDrawingWithOpenGLIsLeakCheckedForBlocksOfItsOwnOnly) {
  if (!onAnXDisplay()) GTEST_SKIP() << "draws with OpenGL on an X display: the run on one (_xcb) does";
  const Drawing cases[] = {
      {"a program that frees what it made", false},
      {"a program that drops a block of its own", true},
  };
  for (const Drawing& c : cases) {
    SCOPED_TRACE(c.what);
    // The child has this program's environment: the leak check on, the library preloaded.
    std::map<std::string, std::string> environment;
    if (c.leaksABlock) environment["LUM_LEAK_OF_OUR_OWN"] = "1";
    const lumtest::ChildRun run =
        lumtest::runChild(lumtest::binaryDir() + "/lum_drawingwindow_child", {}, environment, 90000);
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_NE(run.output.find("drawn, exit 0"), std::string::npos) << run.output;
    if (c.leaksABlock) {
      EXPECT_NE(run.exitCode, 0) << run.output;
      EXPECT_NE(run.output.find("Direct leak of 4096 byte(s) in 1 object(s)"), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("leakABlockOfOurOwn"), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.output;
      EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    }
  }
}

}  // namespace
