#include "framework/core/callback_script.h"

#include <fmt/format.h>

#include <iterator>

namespace hostkit {

std::string json_for_script(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string callback_script(std::uint32_t id, const nlohmann::ordered_json& value) {
  // Written into one buffer: every page call's answer passes through here. A call with one JSON
  // argument is a form the page engine runs without compiling the script; with two arguments it
  // compiles every answer anew, which costs more than the rest of a small call's round trip.
  constexpr std::string_view prefix = "window.__HOSTKIT_INTERNALS__.deliver([";
  std::string script;
  script.reserve(prefix.size() + 16 + (value.is_primitive() ? 24 : 128));
  script.append(prefix);
  fmt::format_to(std::back_inserter(script), "{},", id);
  using Serializer = nlohmann::detail::serializer<nlohmann::ordered_json>;
  Serializer serializer(nlohmann::detail::output_adapter<char, std::string>(script), ' ',
                        nlohmann::ordered_json::error_handler_t::replace);
  serializer.dump(value, false, false, 0);
  script.append("])");
  return script;
}

}  // namespace hostkit
