/*
 * Checks path handling as text for two platform styles, whatever system the tests run on, since
 * the style is carried by the rules object and not taken from the platform. Each test walks a
 * table of inputs and exact results, covering normalizing, the test for absolute paths, joining,
 * resolving against a working directory and splitting off names. Joined and resolved paths are
 * expected in normalized form, so a change to normalizing can show up in those tests too.
 */
#include "framework/core/path_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace hostkit {
namespace {

constexpr PathRules POSIX{PathStyle::Posix};
constexpr PathRules WINDOWS{PathStyle::Windows};

// Refers to one of the two constants above, which live for the whole run, so the tables can hold
// references to them.
struct Case {
  const PathRules& rules;
  std::string input;
  std::string expected;
};

// Goes in front of the input in failure messages, as the input alone does not tell which rules
// were applied.
std::string style_of(const PathRules& rules) {
  return rules.style == PathStyle::Windows ? "windows " : "posix ";
}

TEST(PathRules, NormalizeResolvesDotsAndSeparatorsByEachPlatformsRules) {
  // A ".." removes the name before it. In "a/../.." the second has nothing left to remove and
  // stays, giving "..", while in "/../a" the root absorbs it. "C:..\x" keeps its ".." because a
  // drive without a separator is relative. A server and share together act as a root. A trailing
  // separator survives, and under POSIX a backslash is an ordinary character.
  const std::vector<Case> cases = {
      {POSIX, "", "."},
      {POSIX, "/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"},
      {POSIX, "./a/./b/", "a/b/"},
      {POSIX, "a/../..", ".."},
      {POSIX, "../../a/../b", "../../b"},
      {POSIX, "/../a", "/a"},
      {POSIX, "//", "/"},
      {POSIX, "a\\b", "a\\b"},
      {WINDOWS, "C:\\temp\\\\foo\\bar\\..\\", "C:\\temp\\foo\\"},
      {WINDOWS, "C:/a/./b", "C:\\a\\b"},
      {WINDOWS, "c:\\..\\x", "c:\\x"},
      {WINDOWS, "C:..\\x", "C:..\\x"},
      {WINDOWS, "C:", "C:."},
      {WINDOWS, "\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
      {WINDOWS, "//server/share/../x", "\\\\server\\share\\x"},
      {WINDOWS, "\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b"},
      {WINDOWS, "\\a/b\\..", "\\a"},
      {WINDOWS, "a/b", "a\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.rules.normalize(c.input), c.expected) << style_of(c.rules) << c.input;
  }
}

TEST(PathRules, AbsolutePathsNeedARootAndOnWindowsADriveOrShare) {
  // Windows needs both halves: "C:a" has a drive but no root, "\a" and "/a" have a root but no
  // drive, and all three count as relative.
  const std::vector<std::tuple<const PathRules&, std::string, bool>> cases = {
      {POSIX, "/", true},
      {POSIX, "/a", true},
      {POSIX, "a/b", false},
      {POSIX, "", false},
      {POSIX, "C:\\a", false},
      {WINDOWS, "C:\\a", true},
      {WINDOWS, "c:/", true},
      {WINDOWS, "C:a", false},
      {WINDOWS, "\\a", false},
      {WINDOWS, "/a", false},
      {WINDOWS, "\\\\srv\\sh", true},
      {WINDOWS, "\\\\?\\C:\\", true},
      {WINDOWS, "\\\\.\\pipe", true},
      {WINDOWS, "a", false},
  };
  for (const auto& [rules, input, absolute] : cases) {
    EXPECT_EQ(rules.is_absolute(input), absolute) << style_of(rules) << input;
  }
}

TEST(PathRules, JoinAndResolveBuildOnePath) {
  // The empty part adds nothing, and the rest is normalized as one path: a/b/../c/d/ becomes
  // a/c/d/, with the last separator kept.
  const std::vector<std::string> relative = {"a", "", "b/../c", "d/"};
  EXPECT_EQ(POSIX.join(relative), "a/c/d/");
  EXPECT_EQ(WINDOWS.join(relative), "a\\c\\d\\");
  EXPECT_EQ(POSIX.join({}), ".");
  EXPECT_EQ(POSIX.join(std::vector<std::string>{"/x", "/y"}), "/x/y") << "joined, not replaced";

  struct ResolveCase {
    const PathRules& rules;
    std::string cwd;
    std::vector<std::string> parts;
    std::string expected;
  };
  // The last absolute part wins, so "a", "/etc", "x/.." gives "/etc". Unlike join, resolve drops a
  // trailing separator. On Windows "\top" keeps the working directory's drive. "c:rel" names that
  // same drive, ignoring case, and continues from the directory, while "D:rel" names another drive
  // and starts at its root.
  const std::vector<ResolveCase> cases = {
      {POSIX, "/home/u", {"a", "b/"}, "/home/u/a/b"},
      {POSIX, "/home/u", {"a", "/etc", "x/.."}, "/etc"},
      {POSIX, "/home/u", {}, "/home/u"},
      {POSIX, "/home/u", {"../../.."}, "/"},
      {WINDOWS, "C:\\Users\\u", {"a", "b"}, "C:\\Users\\u\\a\\b"},
      {WINDOWS, "C:\\Users\\u", {"D:\\x", "y"}, "D:\\x\\y"},
      {WINDOWS, "C:\\Users\\u", {"\\top"}, "C:\\top"},
      {WINDOWS, "C:\\Users\\u", {"c:rel"}, "C:\\Users\\u\\rel"},
      {WINDOWS, "C:\\Users\\u", {"D:rel"}, "D:\\rel"},
      {WINDOWS, "C:\\Users\\u", {"\\\\srv\\sh\\f"}, "\\\\srv\\sh\\f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.rules.resolve(c.cwd, c.parts), c.expected) << style_of(c.rules) << c.cwd;
  }
}

TEST(PathRules, DirnameBasenameAndExtnameOrAClearError) {
  struct PartsCase {
    const PathRules& rules;
    std::string input;
    std::string dirname, basename, extname;  // "!" for an error
  };
  // Only the last extension counts, and neither a leading dot (".profile") nor a final one
  // ("ends.") makes one. A trailing separator is ignored. Splitting does not resolve dots:
  // "a/./.." gives "a/." and "..". A bare root or share has neither parent nor name.
  const std::vector<PartsCase> cases = {
      {POSIX, "/path/to/file.html", "/path/to", "file.html", "html"},
      {POSIX, "dir/archive.tar.gz/", "dir", "archive.tar.gz", "gz"},
      {POSIX, "/a", "/", "a", "!"},
      {POSIX, "name", ".", "name", "!"},
      {POSIX, ".profile", ".", ".profile", "!"},
      {POSIX, "ends.", ".", "ends.", "!"},
      {POSIX, "a/./..", "a/.", "..", "!"},
      {POSIX, "/", "!", "!", "!"},
      {POSIX, "", "!", "!", "!"},
      {WINDOWS, "C:\\dir\\app.conf", "C:\\dir", "app.conf", "conf"},
      {WINDOWS, "C:/dir/sub/", "C:\\dir", "sub", "!"},
      {WINDOWS, "C:\\a", "C:\\", "a", "!"},
      {WINDOWS, "\\\\srv\\share\\x.txt", "\\\\srv\\share\\", "x.txt", "txt"},
      {WINDOWS, "C:\\", "!", "!", "!"},
      {WINDOWS, "\\\\srv\\share", "!", "!", "!"},
  };
  auto text = [](const std::expected<std::string, std::string>& result) {
    return result ? *result : std::string("!");
  };
  for (const auto& c : cases) {
    const std::string what = style_of(c.rules) + c.input;
    EXPECT_EQ(text(c.rules.dirname(c.input)), c.dirname) << what;
    EXPECT_EQ(text(c.rules.basename(c.input, std::nullopt)), c.basename) << what;
    EXPECT_EQ(text(c.rules.extname(c.input)), c.extname) << what;
  }
  // The message quotes the path as it was given, even when that is empty.
  EXPECT_EQ(POSIX.dirname("/").error(), "path `/` has no parent directory");
  EXPECT_EQ(POSIX.basename("", std::nullopt).error(), "path `` has no file name");
  EXPECT_EQ(POSIX.extname("a/b").error(), "path `a/b` has no extension");

  // The extension given is taken off the end only, and never leaves an empty name.
  EXPECT_EQ(*POSIX.basename("/d/app.conf", ".conf"), "app");
  EXPECT_EQ(*POSIX.basename("/d/conf.app", ".conf"), "conf.app");
  EXPECT_EQ(*POSIX.basename("/d/.conf", ".conf"), ".conf");
}

}  // namespace
}  // namespace hostkit
