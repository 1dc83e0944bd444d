/*
 * Works on path texts under POSIX or Windows rules without touching the file system. Parsing
 * splits a text into a prefix, a root flag and raw parts; normalizing folds the dot parts, and
 * assembling writes the result with the style's separator. The public operations are combinations
 * of these steps, so a change to how a path is split reaches nearly all of them. The parts are
 * views into the parsed text, which must outlive them.
 */
#include "framework/core/path_rules.h"

#include <fmt/format.h>

#include <vector>

namespace hostkit {

namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A path split into what comes before its parts and the parts themselves ("." and ".." kept as
// they are; empty parts from repeated separators dropped).
struct ParsedPath {
  std::string prefix;  // Windows only: "C:", "\\server\share", "\\?\X" or "\\.\X"
  bool drive = false;  // the prefix is a drive letter
  bool rooted = false;
  // Views into the text given to parse(), so they dangle once that text is changed or destroyed.
  std::vector<std::string_view> parts;
  bool trailing = false;  // ends with a separator after a part
};

ParsedPath parse(const PathRules& rules, std::string_view path) {
  ParsedPath parsed;
  std::string_view rest = path;
  // Takes the characters up to the next separator, which stays in `rest`; the result is empty when
  // `rest` is empty or starts with a separator.
  auto take_part = [&]() -> std::string_view {
    std::size_t end = 0;
    while (end < rest.size() && !rules.is_separator(rest[end]))
      ++end;
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end);
    return part;
  };
  auto skip_separators = [&] {
    bool skipped = false;
    while (!rest.empty() && rules.is_separator(rest.front())) {
      rest.remove_prefix(1);
      skipped = true;
    }
    return skipped;
  };
  if (rules.style == PathStyle::Windows) {
    const bool two_separators =
        rest.size() >= 2 && rules.is_separator(rest[0]) && rules.is_separator(rest[1]);
    if (two_separators && rest.size() >= 4 && (rest[2] == '?' || rest[2] == '.') &&
        rules.is_separator(rest[3])) {
      // A device or verbatim path: the name after the marker belongs to the prefix.
      const char marker = rest[2];
      rest.remove_prefix(4);
      // The prefix is rebuilt with backslashes whichever separators were given: "//./pipe/x"
      // yields the prefix "\\.\pipe", a root and the part "x".
      parsed.prefix = std::string("\\\\") + marker + "\\" + std::string(take_part());
      parsed.rooted = skip_separators();
    } else if (two_separators) {
      // Kept because a share needs both names. "\\server" alone has no share, so the scan starts
      // again from here and gives a rooted path with the single part "server".
      std::string_view saved = rest;
      rest.remove_prefix(2);
      const std::string_view server = take_part();
      skip_separators();
      const std::string_view share = take_part();
      if (!server.empty() && !share.empty()) {
        parsed.prefix = fmt::format("\\\\{}\\{}", server, share);
        parsed.rooted = true;
        skip_separators();
      } else {
        rest = saved;  // not a share: a rooted path with empty parts
      }
    } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
      parsed.prefix = std::string(rest.substr(0, 2));
      parsed.drive = true;
      rest.remove_prefix(2);
    }
  }
  // Shares and device paths have settled their root above. For a drive the separator decides:
  // "C:\x" is rooted and "C:x" is not. The separator is only looked at here; the loop below
  // consumes it.
  if (parsed.prefix.empty() || parsed.drive) {
    if (!rest.empty() && rules.is_separator(rest.front())) parsed.rooted = true;
  }
  for (;;) {
    const bool separated = skip_separators();
    if (rest.empty()) {
      // Only a separator after a part counts as trailing, so "a/" sets this and a bare "/" does
      // not.
      parsed.trailing = separated && !parsed.parts.empty();
      break;
    }
    parsed.parts.push_back(take_part());
  }
  return parsed;
}

// The prefix, the root and the parts, written with the style's separator.
std::string assemble(const PathRules& rules, const ParsedPath& path,
                     const std::vector<std::string_view>& parts, bool trailing) {
  std::string text = path.prefix;
  if (path.rooted) text += rules.separator();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += rules.separator();
    text += parts[i];
  }
  // With no parts left, a rooted path is just its prefix and root, while an unrooted one needs a
  // dot to stay non-empty: "a/.." becomes "." and "C:" becomes "C:.".
  if (parts.empty()) {
    if (!path.rooted) text += '.';
  } else if (trailing) {
    text += rules.separator();
  }
  return text;
}

std::string normalized(const PathRules& rules, std::string_view path, bool keep_trailing) {
  const ParsedPath parsed = parse(rules, path);
  std::vector<std::string_view> parts;
  for (std::string_view part : parsed.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." cancels a real name but never another "..", so leading ones pile up in a relative
      // path: "a/../../b" drops "a", keeps the second ".." and ends as "../b". Under a root it
      // vanishes instead: "/../b" gives "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!parsed.rooted) {
        parts.push_back(part);
      }  // above a root: nothing to go up to
      continue;
    }
    parts.push_back(part);
  }
  return assemble(rules, parsed, parts, keep_trailing && parsed.trailing);
}

// Letter case is ignored for ASCII only, so "c:" and "C:" name the same drive.
bool same_prefix(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

PathStyle native_path_style() {
#ifdef _WIN32
  return PathStyle::Windows;
#else
  return PathStyle::Posix;
#endif
}

bool PathRules::is_absolute(std::string_view path) const {
  const ParsedPath parsed = parse(*this, path);
  if (style == PathStyle::Posix) return parsed.rooted;
  // On Windows neither "C:x" nor "\x" is absolute: the first lacks a root and the second lacks a
  // drive or share.
  return parsed.drive ? parsed.rooted : !parsed.prefix.empty();
}

std::string PathRules::normalize(std::string_view path) const {
  return normalized(*this, path, true);
}

std::string PathRules::join(std::span<const std::string> parts) const {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // A later part with a leading separator does not start over, unlike in resolve(): "a" and "/b"
    // make "a//b", which normalizes to "a/b".
    if (!joined.empty()) joined += separator();
    joined += part;
  }
  return normalize(joined);
}

// Goes from left to right and starts over at each absolute part, which gives the same result as
// searching from the right. On POSIX, "/w" with "a", "/b" and "../c" passes through "/w/a", "/b"
// and "/b/../c" and ends as "/c".
std::string PathRules::resolve(std::string_view cwd, std::span<const std::string> parts) const {
  std::string path(cwd);
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (is_absolute(part)) {
      path = part;
      continue;
    }
    const ParsedPath given = parse(*this, part);
    if (style == PathStyle::Windows && given.prefix.empty() && given.rooted) {
      // Rooted on the drive (or share) of the path so far.
      path = parse(*this, path).prefix + part;
    } else if (style == PathStyle::Windows && given.drive) {
      // Relative to a drive: to the path so far when it is on that drive, else to its root.
      const std::string_view rest = std::string_view(part).substr(2);
      // With the path so far at "C:\a", the part "c:b" gives "C:\a\b", while "D:b" gives "D:\b"
      // because no current directory is known for the other drive.
      if (same_prefix(parse(*this, path).prefix, given.prefix)) {
        path = path + separator() + std::string(rest);
      } else {
        path = given.prefix + separator() + std::string(rest);
      }
    } else {
      path = path + separator() + part;
    }
  }
  return normalized(*this, path, false);
}

std::expected<std::string, std::string> PathRules::dirname(std::string_view path) const {
  const ParsedPath parsed = parse(*this, path);
  if (parsed.parts.empty()) {
    return std::unexpected(fmt::format("path `{}` has no parent directory", path));
  }
  // The raw parts are used without folding dots, so the parent of "a/../b" is "a/..". For "/a" the
  // list becomes empty and only the root is written.
  std::vector<std::string_view> parent(parsed.parts.begin(), parsed.parts.end() - 1);
  return assemble(*this, parsed, parent, false);
}

std::expected<std::string, std::string> PathRules::basename(
    std::string_view path, std::optional<std::string_view> ext) const {
  const ParsedPath parsed = parse(*this, path);
  if (parsed.parts.empty()) return std::unexpected(fmt::format("path `{}` has no file name", path));
  std::string_view name = parsed.parts.back();
  // The strict size comparison keeps a name that consists of nothing but the extension: ".txt"
  // stripped of ".txt" stays ".txt".
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) {
    name.remove_suffix(ext->size());
  }
  return std::string(name);
}

std::expected<std::string, std::string> PathRules::extname(std::string_view path) const {
  const ParsedPath parsed = parse(*this, path);
  // A path without parts gets an empty name, where rfind() finds no dot, so roots and empty paths
  // end in the same error as a name without an extension.
  const std::string_view name = parsed.parts.empty() ? std::string_view() : parsed.parts.back();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    return std::unexpected(fmt::format("path `{}` has no extension", path));
  }
  return std::string(name.substr(dot + 1));
}

}  // namespace hostkit
