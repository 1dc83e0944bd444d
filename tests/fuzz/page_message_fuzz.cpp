// Page messages of the command protocol: the quick reader of the plain shape and the general
// JSON reading must mean the same for every text the quick reader takes, and the protocol's
// answer is the general reading's for every other text. The quick JSON reader behind both
// (payloads and whole texts) must read every text it takes as the general parser does, kind
// for kind: "same" here tells 1, 1u, 1.0 and -0.0 apart.
#include <cstddef>
#include <cstdint>

#include "framework/core/ipc_protocol.h"
#include "framework/core/plain_json.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/json_identity.h"

namespace {

bool same_body(const hostkit::InvokeBody& a, const hostkit::InvokeBody& b) {
  const auto* json_a = std::get_if<nlohmann::json>(&a);
  const auto* json_b = std::get_if<nlohmann::json>(&b);
  if (json_a != nullptr && json_b != nullptr) return kivo::testing::same_json(*json_a, *json_b);
  return a == b;
}

bool same_call(const hostkit::IpcCall& a, const hostkit::IpcCall& b) {
  return a.command == b.command && a.callback == b.callback && a.error == b.error &&
         same_body(a.body, b.body) && a.invoke_key == b.invoke_key && a.origin == b.origin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::require;
  const std::string_view text = fuzz::as_text(data, size);
  if (const auto quick = hostkit::read_plain_json(text)) {
    require(text.find('\0') == std::string_view::npos, "the quick JSON reader takes a NUL");
    const auto full = nlohmann::json::parse(text, nullptr, false);
    require(!full.is_discarded(), "the quick JSON reader takes a text that is not JSON");
    require(kivo::testing::same_json(*quick, full),
            "the quick JSON reader reads a text differently");
  }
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
