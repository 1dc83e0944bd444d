/*
 * Reads arguments and environment variables as the bytes the system holds and passes both through
 * one validity check, so bad UTF-8 yields none instead of altered text.
 */
#include <cstdlib>

#include "base/utf8.h"
#include "src/platform/environment.h"

namespace kivo::platform {

namespace {

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = base::decode_utf8(text, pos);
    // A decoded U+FFFD is only genuine when its own three bytes were there.
    if (cp == base::REPLACEMENT_CHARACTER && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
      // The decoder replaced something here: a lone byte FF also decodes to U+FFFD, but its source
      // is not EF BF BD.
      return false;
    }
  }
  return true;
}

std::optional<std::string> valid_text(const char* bytes) {
  std::string text(bytes);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::vector<std::optional<std::string>> command_line_arguments(int argc, char** argv) {
  std::vector<std::optional<std::string>> arguments;
  // A negative count would turn into a huge size in the cast.
  arguments.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i)
    arguments.push_back(valid_text(argv[i]));
  return arguments;
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return valid_text(value);
}

}  // namespace kivo::platform
