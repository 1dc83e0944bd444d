#include "src/config/config_store.h"

#include <fmt/format.h>

#include <system_error>

#include "base/atomic_file.h"
#include "src/config/config_dir.h"
#include "src/config/config_file_read.h"
#include "src/config/config_repair.h"
#include "src/config/config_writer.h"
#include "src/config/rejected_config.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

constexpr const char* CONFIG_FILE_NAME = "config.json";
constexpr std::chrono::seconds STALE_TEMPORARY_AGE{60};

LoadedConfig defaults() {
  return {default_app_config(), false};
}

}  // namespace

LoadedConfig load_app_config() {
  return load_app_config_from(app_config_dir());
}

LoadedConfig load_app_config_from(const std::optional<fs::path>& dir) {
  if (!dir) return defaults();
  // Saves killed part-way leave their temporaries behind; a young one may be another
  // instance's save in flight.
  const fs::path file = *dir / CONFIG_FILE_NAME;
  (void)base::remove_stale_temporaries(file, STALE_TEMPORARY_AGE);
  ConfigFileRead read = read_config_file(file);
  auto* parsed = std::get_if<AppConfig>(&read);
  if (parsed == nullptr) return defaults();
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
  const fs::path file = *dir / CONFIG_FILE_NAME;
  // The user's own file is never lost: a rejected one is kept before it is written over.
  if (auto kept = keep_rejected_config(file); !kept) {
    return std::unexpected(fmt::format("Failed to write config: {}", kept.error().message()));
  }
  if (auto written = base::write_file_atomically(file, *text); !written) {
    return std::unexpected(fmt::format("Failed to write config: {}", written.error().message()));
  }
  return {};
}

}  // namespace kivo
