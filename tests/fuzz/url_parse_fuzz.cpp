// The URL parser on arbitrary input without a base.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/url_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_url_parse(fuzz::as_text(data, size), nullptr);
  return 0;
}
