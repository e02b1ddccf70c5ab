/*
 * Checks the path helpers: joining and slash handling, the test program's own location, user
 * folders taken from the environment, the runtime folder and its private fallback, nested folder
 * creation, and Windows program and library names turned into this platform's names.
 */
#include "platform/paths.h"
#include "testenvironment.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

namespace {

TEST(Paths, JoinPutsExactlyOneSlashBetweenPieces) {
  struct Case {
    std::string a, b, joined;
  } cases[] = {
      {"/a", "b", "/a/b"},      {"/a/", "b", "/a/b"},     {"/a//", "/b", "/a/b"},
      {"", "b", "b"},           {"/a", "", "/a"},         {"/", "b", "/b"},
      {"a", "b/", "a/b/"},      {"/a/b", "c/d", "/a/b/c/d"},
  };
  // For "/a//" + "/b", the slashes on both sides of the seam collapse to one, giving "/a/b"; an
  // empty piece adds no slash, and a trailing slash on the last piece is kept.
  for (const auto& c : cases) EXPECT_EQ(joinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
  EXPECT_EQ(joinPath("/x", "y", "z.txt"), "/x/y/z.txt");
}

TEST(Paths, TrailingSlashAddedOnce) {
  EXPECT_EQ(withTrailingSlash("/a"), "/a/");
  EXPECT_EQ(withTrailingSlash("/a/"), "/a/");
}

TEST(Paths, ExecutableDirectoryHoldsTheTestProgram) {
  std::string path = executablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(joinPath(executableDirectory(), std::filesystem::path(path).filename().string()), path);
}

TEST(Paths, UserFoldersFollowTheEnvironment) {
  const std::string home = lumtest::tempHome();
  EXPECT_EQ(homeDirectory(), home);
  EXPECT_EQ(dataHome(), home + "/.local/share");
  EXPECT_EQ(configHome(), home + "/.config");
  EXPECT_EQ(runtimeDirectory(), home + "/runtime");
}

TEST(Paths, RuntimeDirectoryFallsBackToAPrivateFolder) {
  // Relies on XDG_RUNTIME_DIR being set by the test environment, as the home + "/runtime"
  // expectation above shows; both variables are put back at the end so later tests see the same
  // environment.
  std::string saved = std::getenv("XDG_RUNTIME_DIR");
  std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", lumtest::tempHome().c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  std::string folder = runtimeDirectory();
  EXPECT_EQ(folder.rfind(lumtest::tempHome() + "/lum-runtime-", 0), 0u) << folder;
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A world-writable runtime folder is not trusted.
  ::chmod((lumtest::tempHome() + "/runtime").c_str(), 0777);
  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  // With the configured folder made world-writable, the fallback folder made above is returned
  // instead; once its mode is back to 0700 the configured folder is chosen again.
  EXPECT_EQ(runtimeDirectory(), folder);
  ::chmod(saved.c_str(), 0700);
  EXPECT_EQ(runtimeDirectory(), saved);
  if (savedTmp.empty()) ::unsetenv("TMPDIR"); else ::setenv("TMPDIR", savedTmp.c_str(), 1);
}

TEST(Paths, MakeDirectoriesCreatesEveryLevel) {
  std::string deep = joinPath(lumtest::tempHome(), "m/n/o");
  EXPECT_TRUE(makeDirectories(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  // A second call on a folder that already exists still succeeds, while an empty path fails.
  EXPECT_TRUE(makeDirectories(deep));
  EXPECT_FALSE(makeDirectories(""));
}

TEST(Paths, WindowsFileNamesBecomeThisPlatformsNames) {
  EXPECT_EQ(programFileName("LogShipService.exe"), "LogShipService");
  EXPECT_EQ(programFileName("//LogShipService.exe"), "LogShipService");
  EXPECT_EQ(programFileName("hostagent"), "hostagent");
  // Library names gain a "lib" prefix only when it is missing, and ".dll" becomes ".so"; a name
  // already ending in ".so" passes through unchanged.
  EXPECT_EQ(libraryFileName("logshipper.dll"), "liblogshipper.so");
  EXPECT_EQ(libraryFileName("libfoo.dll"), "libfoo.so");
  EXPECT_EQ(libraryFileName("CrashRpt1403.dll"), "libCrashRpt1403.so");
  EXPECT_EQ(libraryFileName("libbar.so"), "libbar.so");
}

}  // namespace
