/*
 * Tests the exports in this process, and through a separate probe process under two file names.
 * The in-process tests check exact name matching, that the embedded bytes equal the source script,
 * and that failed lookups leave the caller's outputs untouched.
 */
#include "childrun.h"
#include "platform/paths.h"
#include "resourcepack/resourcepack.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path) {
  // The file is read in binary mode so its bytes compare exactly with the embedded copy.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(ResourcePack, NameTableMatchesExactly) {
  const std::pair<const char*, int> cases[] = {
      {"resourcepack.bat", 10000}, {"RESOURCEPACK.BAT", 0}, {"Resourcepack.bat", 0},    {"", 0},
      {"resourcepack.ba", 0},      {"resourcepack.bat ", 0}, {"resourcepack.bat.x", 0}, {nullptr, 0},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(GetResourceId(name), id) << (name ? name : "(null)");
  EXPECT_EQ(GetVersoncode(), 110);
}

TEST(ResourcePack, HandsOutTheBuildScriptCarriedInTheLibrary) {
  int size = 0;
  void* data = nullptr;
  ASSERT_TRUE(LoadBinaryResource(10000, &size, &data));
  ASSERT_EQ(size, 768);
  const std::string script = readFile(lumtest::sourceDir() + "/resourcepack/resources/resourcepack.bat");
  EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(size)), script);

  // Asked again, the same bytes in place.
  int again = 0;
  void* sameData = nullptr;
  ASSERT_TRUE(LoadBinaryResource(10000, &again, &sameData));
  // The second lookup returns the same address because the data is read in place from the loaded
  // image, not copied.
  EXPECT_EQ(sameData, data);
}

TEST(ResourcePack, UnknownIdsLeaveTheOutputsAlone) {
  // The ids 9999 and 10001 sit on either side of the one id that exists; 0 and 1 lie far below it.
  for (unsigned id : {1u, 0u, 9999u, 10001u}) {
    int size = -7;
    int marker = 0;
    void* data = &marker;
    EXPECT_FALSE(LoadBinaryResource(id, &size, &data)) << id;
    EXPECT_EQ(size, -7) << id;
    EXPECT_EQ(data, &marker) << id;
  }
  int size = -7;
  void* data = nullptr;
  // A null output pointer fails before any lookup, and the other output is left unwritten.
  EXPECT_FALSE(LoadBinaryResource(10000, nullptr, &data));
  EXPECT_FALSE(LoadBinaryResource(10000, &size, nullptr));
  EXPECT_EQ(size, -7);
  EXPECT_EQ(data, nullptr);
}

// Loaded under its own name the library finds its resource; loaded under another file name it looks in
// the program instead and finds nothing. Each load runs in a process of its own.
TEST(ResourcePack, IsFoundOnlyUnderItsOwnFileName) {
  const std::string library = platform::joinPath(lumtest::binaryDir(), platform::libraryFileName("resourcepack.dll"));
  const std::string renamed = platform::joinPath(lumtest::tempHome(), "libresourcecopy.so");
  // The copy has the same bytes under a different file name. Its search by its own name misses, so
  // it falls back to the probe program, which carries no resource.
  std::filesystem::copy_file(library, renamed, std::filesystem::copy_options::overwrite_existing);
  const std::string probe = platform::joinPath(lumtest::binaryDir(), "resourcepack_probe");

  const std::pair<std::string, const char*> cases[] = {
      {library, "id=10000 version=110 found=1 size=768\n"},
      {renamed, "id=10000 version=110 found=0 size=-7\n"},
  };
  // The version 110 prints in both cases. Only found and size differ, and size stays at the
  // probe's -7 when nothing is found.
  for (const auto& [path, printed] : cases) {
    lumtest::ChildRun run = lumtest::runChild(probe, {path});
    ASSERT_TRUE(run.finished) << path;
    EXPECT_EQ(run.exitCode, 0) << path << run.output;
    EXPECT_EQ(run.output, printed) << path;
  }
}

}  // namespace
