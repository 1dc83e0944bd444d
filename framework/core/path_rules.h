#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hostkit {

// Whose separator rules a path text follows. POSIX: "/" separates, a leading "/" makes it
// absolute. Windows: "\" and "/" both separate and "\" is written; a path may begin with a drive
// ("C:"), a UNC share ("\\server\share") or a device or verbatim prefix ("\\.\X", "\\?\X"), and
// is absolute with a drive and a root ("C:\"), or with a share or such a prefix.
enum class PathStyle { Posix, Windows };

// The rules of the platform the program was built for.
PathStyle native_path_style();

// The operations of the page API's path facility, on texts (nothing touches the file system).
// They follow the rules web developers know from server-side JavaScript: "." and ".." are
// resolved, repeated separators collapse, ".." above a root is dropped and kept at the start of a
// relative path; an empty result is ".".
struct PathRules {
  PathStyle style = native_path_style();

  char separator() const { return style == PathStyle::Windows ? '\\' : '/'; }
  bool is_separator(char c) const { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

  bool is_absolute(std::string_view path) const;
  // A trailing separator is kept.
  std::string normalize(std::string_view path) const;
  // The non-empty parts joined by the separator, then normalized.
  std::string join(std::span<const std::string> parts) const;
  // From the right, the parts are prepended until the path is absolute; `cwd` (absolute) comes
  // first when none is. Normalized, without a trailing separator.
  std::string resolve(std::string_view cwd, std::span<const std::string> parts) const;
  // The parent (trailing separators ignored); "." for a single relative name. An error for a
  // root or an empty path, which have none.
  std::expected<std::string, std::string> dirname(std::string_view path) const;
  // The last part (trailing separators ignored), without `ext` when it ends with it and is more
  // than it. An error for a root or an empty path.
  std::expected<std::string, std::string> basename(std::string_view path,
                                                   std::optional<std::string_view> ext) const;
  // The extension of the last part, without its dot ("gz" of "a.tar.gz"). An error when the last
  // part has none (no dot, only a leading one as in ".profile", or a trailing one).
  std::expected<std::string, std::string> extname(std::string_view path) const;
};

}  // namespace hostkit
