// Page messages of the command protocol: the quick reader of the plain shape and the general
// JSON reading must mean the same for every text the quick reader takes, and the protocol's
// answer is the general reading's for every other text.
#include <cstddef>
#include <cstdint>

#include "framework/core/ipc_protocol.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool same_call(const hostkit::IpcCall& a, const hostkit::IpcCall& b) {
  return a.command == b.command && a.callback == b.callback && a.error == b.error &&
         a.body == b.body && a.invoke_key == b.invoke_key && a.origin == b.origin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::require;
  const std::string_view text = fuzz::as_text(data, size);
  const auto plain = hostkit::read_plain_page_message(text);
  const auto full = hostkit::read_page_message(text);
  if (plain) {
    require(full.has_value(), "the quick reader takes a message the JSON reading refuses");
    require(same_call(*plain, *full), "the quick reader reads a message differently");
    require(!plain->command.empty(), "a call without a command");
  } else if (!full) {
    require(!full.error().empty(), "a refusal without a reason");
  }

  const auto parsed = hostkit::parse_page_message(text, "https://chat.kivo.ai/");
  require(parsed.has_value() == full.has_value(), "the protocol's answer is not the reference's");
  if (parsed) {
    require(parsed->origin == "https://chat.kivo.ai/", "the origin is not the document's");
    auto reference = *full;
    reference.origin = parsed->origin;
    require(same_call(*parsed, reference), "the protocol reads a message differently");
  } else {
    require(parsed.error() == full.error(), "the protocol refuses with another reason");
  }
  return 0;
}
