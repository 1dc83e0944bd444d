#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hostkit {

// The standard folders that pages ask for by number (`resolve_directory`). The numbers are
// the page API's and never change; the App… folders are the application's own, named by its
// identifier below the user's folder of that kind.
enum class BaseDirectory : std::uint16_t {
  Audio = 1,
  Cache = 2,
  Config = 3,
  Data = 4,
  LocalData = 5,
  Document = 6,
  Download = 7,
  Picture = 8,
  Public = 9,
  Video = 10,
  Resource = 11,  // the folder of the program's executable
  Temp = 12,
  AppConfig = 13,     // <Config>/<identifier>
  AppData = 14,       // <Data>/<identifier>
  AppLocalData = 15,  // <LocalData>/<identifier>
  AppCache = 16,      // <Cache>/<identifier>
  AppLog = 17,        // <LocalData>/<identifier>/logs
  Desktop = 18,
  Executable = 19,
  Font = 20,
  Home = 21,
  Runtime = 22,
  Template = 23,
};

// The folder of a base directory on this system (nothing is created). An error for a number
// that names none, or a folder this platform does not have (Font, Runtime and Executable on
// Windows; a user folder the desktop does not name on Linux).
std::expected<std::filesystem::path, std::string> resolve_base_directory(
    std::uint16_t number, std::string_view identifier);

}  // namespace hostkit
