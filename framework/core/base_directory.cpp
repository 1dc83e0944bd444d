/*
 * Turns a base directory number and an application identifier into a folder path, or into an error
 * text. The number is first looked up in a table, which also supplies the name used in errors, and
 * the matching enum value then selects the folder. Application folders are user folders with the
 * identifier appended; the others ignore the identifier.
 */
#include "framework/core/base_directory.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <system_error>

#include "base/user_folders.h"
#include "base/utf8_path.h"

namespace hostkit {

namespace {

struct Entry {
  BaseDirectory directory;
  std::string_view name;
};

// The table decides which numbers are accepted: a directory with a case in folder_of but no row
// here is reported as unknown. A new directory therefore needs a row, a larger array size and a
// case in the switch.
constexpr std::array<Entry, 23> DIRECTORIES = {{
    {BaseDirectory::Audio, "audio"},
    {BaseDirectory::Cache, "cache"},
    {BaseDirectory::Config, "config"},
    {BaseDirectory::Data, "data"},
    {BaseDirectory::LocalData, "local data"},
    {BaseDirectory::Document, "document"},
    {BaseDirectory::Download, "download"},
    {BaseDirectory::Picture, "picture"},
    {BaseDirectory::Public, "public"},
    {BaseDirectory::Video, "video"},
    {BaseDirectory::Resource, "resource"},
    {BaseDirectory::Temp, "temp"},
    {BaseDirectory::AppConfig, "app config"},
    {BaseDirectory::AppData, "app data"},
    {BaseDirectory::AppLocalData, "app local data"},
    {BaseDirectory::AppCache, "app cache"},
    {BaseDirectory::AppLog, "app log"},
    {BaseDirectory::Desktop, "desktop"},
    {BaseDirectory::Executable, "executable"},
    {BaseDirectory::Font, "font"},
    {BaseDirectory::Home, "home"},
    {BaseDirectory::Runtime, "runtime"},
    {BaseDirectory::Template, "template"},
}};

// An unknown root gives no path at all, rather than a relative one made of the identifier alone.
std::optional<std::filesystem::path> below(base::UserFolder folder, std::string_view identifier) {
  auto root = base::user_folder(folder);
  if (!root) return std::nullopt;
  return *root / base::path_from_utf8(identifier);
}

std::optional<std::filesystem::path> folder_of(BaseDirectory directory,
                                               std::string_view identifier) {
  using base::UserFolder;
  switch (directory) {
    case BaseDirectory::Audio:
      return base::user_folder(UserFolder::Audio);
    case BaseDirectory::Cache:
      return base::user_folder(UserFolder::Cache);
    case BaseDirectory::Config:
      return base::user_folder(UserFolder::Config);
    case BaseDirectory::Data:
      return base::user_folder(UserFolder::Data);
    case BaseDirectory::LocalData:
      return base::user_folder(UserFolder::LocalData);
    case BaseDirectory::Document:
      return base::user_folder(UserFolder::Document);
    case BaseDirectory::Download:
      return base::user_folder(UserFolder::Download);
    case BaseDirectory::Picture:
      return base::user_folder(UserFolder::Picture);
    case BaseDirectory::Public:
      return base::user_folder(UserFolder::Public);
    case BaseDirectory::Video:
      return base::user_folder(UserFolder::Video);
    case BaseDirectory::Resource:
      return base::program_folder();
    case BaseDirectory::Temp: {
      // With an error_code the call reports failure through the variable instead of throwing. It
      // fails, for instance, when the temporary path is not an existing directory, and the folder
      // then counts as unknown.
      std::error_code error;
      auto temp = std::filesystem::temp_directory_path(error);
      if (error) return std::nullopt;
      return temp;
    }
    case BaseDirectory::AppConfig:
      return below(UserFolder::Config, identifier);
    case BaseDirectory::AppData:
      return below(UserFolder::Data, identifier);
    case BaseDirectory::AppLocalData:
      return below(UserFolder::LocalData, identifier);
    case BaseDirectory::AppCache:
      return below(UserFolder::Cache, identifier);
    // Logs go one level below the application's local data: the identifier "demo" gives
    // "demo/logs" under the local data folder.
    case BaseDirectory::AppLog: {
      auto local = below(UserFolder::LocalData, identifier);
      if (!local) return std::nullopt;
      return *local / "logs";
    }
    case BaseDirectory::Desktop:
      return base::user_folder(UserFolder::Desktop);
    case BaseDirectory::Executable:
      return base::user_folder(UserFolder::Executable);
    case BaseDirectory::Font:
      return base::user_folder(UserFolder::Font);
    case BaseDirectory::Home:
      return base::user_folder(UserFolder::Home);
    case BaseDirectory::Runtime:
      return base::user_folder(UserFolder::Runtime);
    case BaseDirectory::Template:
      return base::user_folder(UserFolder::Template);
  }
  // Reached only for a value that has no case above; the caller then reports the folder as not
  // known.
  return std::nullopt;
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_base_directory(
    std::uint16_t number, std::string_view identifier) {
  for (const Entry& entry : DIRECTORIES) {
    // The number is compared with the enum values, not with the row's position, so the order of
    // the rows does not matter.
    if (static_cast<std::uint16_t>(entry.directory) != number) continue;
    auto folder = folder_of(entry.directory, identifier);
    if (!folder) {
      // The number is valid here but the system gave no folder, so the text names the directory:
      // "the audio folder is not known on this system". A number that is in no row gets the other
      // message below, which quotes the number.
      return std::unexpected(fmt::format("the {} folder is not known on this system", entry.name));
    }
    // Moves the path out of the optional, which is not used again, instead of copying it.
    return std::move(*folder);
  }
  return std::unexpected(fmt::format("unknown base directory {}", number));
}

}  // namespace hostkit
