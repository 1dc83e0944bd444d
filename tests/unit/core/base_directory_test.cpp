// The standard folders by number on Linux, from a home, XDG variables and a user-dirs file of
// the test's own.
#include "framework/core/base_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace hostkit {
namespace {

// Gives each test a private folder tree and an environment pointing into it, so that the results
// do not depend on the account running the tests.
class BaseDirectories : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running at the same time apart.
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("hostkit-base-dirs-" + std::to_string(::getpid()));
    // Creates the root as well, which the user-dirs file below needs. The home folder is not
    // created, so the expected paths under it also show that a folder need not exist to be named.
    std::filesystem::create_directories(root / "config");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", "relative/is/ignored", 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    ::unsetenv("XDG_BIN_HOME");
    // Each line feeds a case below: the later of two download entries wins, an absolute path is
    // taken as it stands, and a videos entry equal to the home folder or an unquoted pictures
    // entry counts as not known. The documents entry is absent, which gives the same kind of
    // error.
    std::ofstream(root / "config" / "user-dirs.dirs") << "# written by the test\n"
                                                         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                         "XDG_DOWNLOAD_DIR=\"$HOME/Old\"\n"
                                                         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                         "XDG_MUSIC_DIR=\"/srv/music\"\n"
                                                         "XDG_VIDEOS_DIR=\"$HOME/\"\n"
                                                         "XDG_PICTURES_DIR=unquoted\n";
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::filesystem::path root;
};

TEST_F(BaseDirectories, EachNumberNamesItsFolderOrAClearError) {
  const std::string home = (root / "home").string();
  const std::string config = (root / "config").string();
  // A leading "!" marks an expected error text. Number 2 falls back to .cache in the home folder
  // because the cache variable holds a relative path; the unset data variable likewise leads to
  // .local/share.
  const std::vector<std::pair<std::uint16_t, std::string>> cases = {
      {1, "/srv/music"},
      {2, home + "/.cache"},
      {3, config},
      {4, home + "/.local/share"},
      {5, home + "/.local/share"},
      {6, "!the document folder is not known on this system"},
      {7, home + "/Downloads"},
      {8, "!the picture folder is not known on this system"},
      {10, "!the video folder is not known on this system"},
      {13, config + "/ai.kivo.chat"},
      {14, home + "/.local/share/ai.kivo.chat"},
      {15, home + "/.local/share/ai.kivo.chat"},
      {16, home + "/.cache/ai.kivo.chat"},
      {17, home + "/.local/share/ai.kivo.chat/logs"},
      {18, home + "/Schreibtisch"},
      {19, home + "/.local/bin"},
      {20, home + "/.local/share/fonts"},
      {21, home},
      {22, "/run/user/4242"},
      {0, "!unknown base directory 0"},
      {24, "!unknown base directory 24"},
  };
  for (const auto& [number, expected] : cases) {
    auto folder = resolve_base_directory(number, "ai.kivo.chat");
    // Folds path and error into one string, so an unexpected error shows up in the comparison with
    // its text.
    const std::string got = folder ? folder->string() : "!" + folder.error();
    EXPECT_EQ(got, expected) << "directory " << number;
  }
  // This folder depends on where the test binary lies, so it is checked apart from the table, by
  // finding the binary in it under the name base_directory_tests.
  auto resources = resolve_base_directory(11, "ai.kivo.chat");
  ASSERT_TRUE(resources) << resources.error();
  EXPECT_TRUE(std::filesystem::exists(*resources / "base_directory_tests"))
      << "the folder of the running program: " << *resources;
}

}  // namespace
}  // namespace hostkit
