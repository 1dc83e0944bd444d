/*
 * Picks a content type by testing the leading bytes against known signatures first and looking up
 * the path's extension second. Formats without a signature here, such as SVG, depend on the
 * extension alone.
 */
#include "framework/core/assets/content_type.h"

#include <algorithm>
#include <array>
#include <string>

namespace hostkit {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic,
                 std::size_t offset = 0) {
  // The offset counts towards the needed length: "WEBP" at offset 8 needs at least 12 bytes, so
  // shorter content never reads past its end.
  if (bytes.size() < offset + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), bytes.begin() + offset,
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

std::string_view sniff(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (starts_with(bytes, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return "image/gif";
  // RIFF is a container used by other formats too, so the form name after the four size bytes must
  // match as well.
  if (starts_with(bytes, "RIFF"sv) && starts_with(bytes, "WEBP"sv, 8)) return "image/webp";
  // The sv suffix keeps the leading zero byte; as a plain C string this signature would be empty
  // and match everything.
  if (starts_with(bytes, "\0asm"sv)) return "application/wasm";
  return {};
}

std::string lower_extension(std::string_view path) {
  // Cutting at the last slash first keeps a dot in a folder name from counting: "/v1.2/readme" has
  // no extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    // Only ASCII letters are lowered, enough for the table: "LOGO.PNG" gives "png".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<ExtensionType, 19> EXTENSION_TYPES{{
    {"html", "text/html"},        {"htm", "text/html"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},
    {"css", "text/css"},          {"json", "application/json"},
    {"txt", "text/plain"},        {"svg", "image/svg+xml"},
    {"png", "image/png"},         {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
    {"webp", "image/webp"},       {"ico", "image/vnd.microsoft.icon"},
    {"wasm", "application/wasm"}, {"woff", "font/woff"},
    {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
    {"xml", "application/xml"},
}};

}  // namespace

std::string_view asset_content_type(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (auto sniffed = sniff(bytes); !sniffed.empty()) return sniffed;
  const std::string extension = lower_extension(path);
  for (const auto& entry : EXTENSION_TYPES) {
    if (entry.extension == extension) return entry.type;
  }
  return "application/octet-stream";
}

}  // namespace hostkit
