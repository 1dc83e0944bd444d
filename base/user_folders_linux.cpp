/*
 * Answers folder queries from environment variables, the account database and the user-dirs file.
 * user_folder picks the lookup for each enumerator: the home folder, a variable with a default
 * below home, a variable alone, or a user-dirs entry, whose file is itself located through
 * XDG_CONFIG_HOME. Nothing is cached, so each call reads its sources again. A returned path is not
 * checked for existence.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/user_folders.h"

namespace base {

namespace {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  // Without HOME, the account database still knows the home folder.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest, and 16384 bytes are used then. The strings of
  // the account entry live in this buffer, so it has to stay alive until pw_dir has been copied
  // into the returned path.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // An account that is not found is reported as a return value of 0 with a null result, so both
  // need testing.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
      result == nullptr || result->pw_dir == nullptr || *result->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(result->pw_dir);
}

// A relative value is ignored, as the XDG base-directory rules say.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::filesystem::path path(value);
  // An empty value ends here too, because an empty path is not absolute.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> base_folder(const char* variable, const char* below_home) {
  // Home is looked up only when the variable gives nothing, so an absolute variable works even
  // where no home folder can be found.
  if (auto set = absolute_from_environment(variable)) return set;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / below_home;
}

// An entry of the user-dirs file: `XDG_<NAME>_DIR="$HOME/Folder"` or an absolute path in
// quotes. An entry equal to the home folder means the folder is switched off.
std::optional<std::filesystem::path> user_dir_entry(std::string_view name) {
  auto config = base_folder("XDG_CONFIG_HOME", ".config");
  auto home = home_dir();
  if (!config || !home) return std::nullopt;
  std::ifstream file(*config / "user-dirs.dirs");
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  std::string line;
  std::optional<std::filesystem::path> found;
  while (std::getline(file, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
      text.remove_prefix(1);
    if (!text.starts_with(key)) continue;
    text.remove_prefix(key.size());
    if (text.size() < 2 || text.front() != '"') continue;
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) continue;
    // For XDG_MUSIC_DIR="$HOME/Music" the closing quote is at index 12 of the remaining text, so
    // value is the 11 characters $HOME/Music.
    const std::string_view value = text.substr(1, close - 1);
    constexpr std::string_view HOME_MARK = "$HOME";
    std::filesystem::path path;
    // The mark must be the whole value or be followed by a slash; $HOMEWORK/x matches neither
    // branch and the line is skipped.
    if (value.starts_with(HOME_MARK) &&
        (value.size() == HOME_MARK.size() || value[HOME_MARK.size()] == '/')) {
      std::string_view below = value.substr(HOME_MARK.size());
      // Leading slashes have to go: joining a path with an absolute right-hand side would discard
      // the home part.
      while (below.starts_with('/'))
        below.remove_prefix(1);
      path = below.empty() ? *home : *home / std::string(below);
    } else if (value.starts_with('/')) {
      path = std::string(value);
    } else {
      continue;
    }
    found = path;  // the last entry wins, as the shell that sources the file sees it
  }
  // Compared only after the loop, so a last entry that names home also cancels an earlier one for
  // the same folder.
  if (found && *found == *home) return std::nullopt;
  return found;
}

}  // namespace

std::optional<std::filesystem::path> user_folder(UserFolder which) {
  switch (which) {
    case UserFolder::Config:
      return base_folder("XDG_CONFIG_HOME", ".config");
    case UserFolder::LocalData:
    case UserFolder::Data:
      return base_folder("XDG_DATA_HOME", ".local/share");
    case UserFolder::Cache:
      return base_folder("XDG_CACHE_HOME", ".cache");
    case UserFolder::Home:
      return home_dir();
    case UserFolder::Desktop: {
      if (auto entry = user_dir_entry("DESKTOP")) return entry;
      auto home = home_dir();
      if (!home) return std::nullopt;
      return *home / "Desktop";
    }
    case UserFolder::Audio:
      return user_dir_entry("MUSIC");
    case UserFolder::Document:
      return user_dir_entry("DOCUMENTS");
    case UserFolder::Download:
      return user_dir_entry("DOWNLOAD");
    case UserFolder::Picture:
      return user_dir_entry("PICTURES");
    case UserFolder::Public:
      return user_dir_entry("PUBLICSHARE");
    case UserFolder::Video:
      return user_dir_entry("VIDEOS");
    case UserFolder::Template:
      return user_dir_entry("TEMPLATES");
    case UserFolder::Font: {
      auto data = base_folder("XDG_DATA_HOME", ".local/share");
      if (!data) return std::nullopt;
      return *data / "fonts";
    }
    case UserFolder::Runtime:
      return absolute_from_environment("XDG_RUNTIME_DIR");
    case UserFolder::Executable:
      return base_folder("XDG_BIN_HOME", ".local/bin");
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> program_folder() {
  std::error_code error;
  // The link names the running executable whatever the current directory is, and the error_code
  // overload reports a failure without throwing.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.has_parent_path()) return std::nullopt;
  return program.parent_path();
}

}  // namespace base
