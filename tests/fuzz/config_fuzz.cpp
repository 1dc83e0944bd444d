// The config.json reader on arbitrary text: a text it accepts is written back, and what is
// written reads back as the same configuration and is written again byte for byte.
#include <cstddef>
#include <cstdint>

#include "src/config/config_reader.h"
#include "src/config/config_writer.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::require;
  const auto config = kivo::parse_app_config(fuzz::as_text(data, size));
  if (!config) {
    require(!config.error().empty(), "a refusal without a reason");
    return 0;
  }
  const auto text = kivo::config_to_text(*config);
  require(text.has_value(), "an accepted configuration cannot be written");
  const auto again = kivo::parse_app_config(*text);
  require(again.has_value(), "a written configuration is refused");
  require(*again == *config, "a written configuration reads back different");
  const auto text_again = kivo::config_to_text(*again);
  require(text_again.has_value() && *text_again == *text, "writing is not stable");
  return 0;
}
