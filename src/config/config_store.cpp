#include "src/config/config_store.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "src/config/config_dir.h"
#include "src/config/config_reader.h"
#include "src/config/config_repair.h"
#include "src/config/config_writer.h"
#include "src/config/utf8_check.h"
#include "src/platform/atomic_file.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

constexpr const char* CONFIG_FILE_NAME = "config.json";

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[8192];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // A read error (a folder in place of the file, an I/O failure) is not the end of file.
  if (in.bad() || !in.eof()) return std::nullopt;
  return text;
}

LoadedConfig defaults() {
  return {default_app_config(), false};
}

}  // namespace

LoadedConfig load_app_config() {
  return load_app_config_from(app_config_dir());
}

LoadedConfig load_app_config_from(const std::optional<fs::path>& dir) {
  if (!dir) return defaults();
  const fs::path file = *dir / CONFIG_FILE_NAME;
  std::error_code ec;
  if (!fs::exists(fs::status(file, ec))) return defaults();
  const auto text = read_whole_file(file);
  if (!text || !is_valid_utf8(*text)) return defaults();
  auto parsed = parse_app_config(*text);
  if (!parsed) return defaults();
  if (repair_app_config(*parsed).save) {
    // The repaired configuration is used whether or not it could be written back.
    (void)save_config_to(dir, *parsed);
  }
  return {std::move(*parsed), true};
}

std::expected<void, std::string> save_config(const AppConfig& config) {
  return save_config_to(app_config_dir(), config);
}

std::expected<void, std::string> save_config_to(const std::optional<fs::path>& dir,
                                                const AppConfig& config) {
  if (!dir) return std::unexpected(std::string("Could not determine config directory"));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected(fmt::format("Failed to create config dir: {}", ec.message()));
  const auto text = config_to_text(config);
  if (!text) return std::unexpected(fmt::format("Failed to serialize config: {}", text.error()));
  if (auto written = platform::write_file_atomically(*dir / CONFIG_FILE_NAME, *text); !written) {
    return std::unexpected(fmt::format("Failed to write config: {}", written.error().message()));
  }
  return {};
}

}  // namespace kivo
