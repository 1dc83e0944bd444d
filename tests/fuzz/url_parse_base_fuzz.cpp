// The URL parser on arbitrary input relative to a base. The first line is the base, the rest
// (newlines included, which the parser drops) the input.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/url_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto base = fuzz::Url::parse(text.substr(0, newline));
  if (!base) return 0;
  fuzz::check_url_parse(text.substr(newline + 1), &*base);
  return 0;
}
