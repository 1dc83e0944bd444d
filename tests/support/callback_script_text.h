#pragma once

// Reads the script the host evaluates to hand a value to a page's callback
// ("window.__HOSTKIT_INTERNALS__.deliver([id,value])"), so tests see which callback got which
// value without depending on how the value's JSON is spaced.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kivo::testing {

struct CallbackScript {
  std::uint32_t id = 0;
  std::string value_text;  // the value's JSON text as the script holds it
};

inline std::optional<CallbackScript> read_callback_script(std::string_view script) {
  constexpr std::string_view prefix = "window.__HOSTKIT_INTERNALS__.deliver([";
  constexpr std::string_view suffix = "])";
  if (!script.starts_with(prefix) || !script.ends_with(suffix)) return std::nullopt;
  const std::string_view rest =
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  CallbackScript read;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), read.id);
  if (error != std::errc() || end == rest.data() + rest.size() || *end != ',') return std::nullopt;
  read.value_text.assign(end + 1, rest.data() + rest.size());
  return read;
}

// A call's answer: the script delivers to the call's success callback or to its error callback.
struct AnswerScript {
  bool ok = false;
  std::string value_text;
};

inline std::optional<AnswerScript> read_answer_script(std::string_view script,
                                                      std::uint32_t callback, std::uint32_t error) {
  auto read = read_callback_script(script);
  if (!read || (read->id != callback && read->id != error)) return std::nullopt;
  return AnswerScript{read->id == callback, std::move(read->value_text)};
}

}  // namespace kivo::testing
