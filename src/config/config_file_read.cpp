#include "src/config/config_file_read.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "base/utf8_check.h"
#include "src/config/config_reader.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

ConfigFileRead read_config_file(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(fs::status(file, ec))) return ConfigFileAbsent{};
  const auto text = read_whole_file(file);
  if (!text) return ConfigFileAbsent{};
  if (!base::is_valid_utf8(*text)) return ConfigFileRejected{"the file is not valid UTF-8"};
  auto parsed = parse_app_config(*text);
  if (!parsed) return ConfigFileRejected{std::move(parsed.error())};
  return std::move(*parsed);
}

}  // namespace kivo
