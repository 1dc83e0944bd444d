#pragma once

#include <optional>
#include <string_view>

namespace kivo::platform {

// The last component of `rest` (a path without its root prefix) that names something:
// trailing separators and "." components are skipped; ".." and nothing at all give none.
template <typename IsSeparator>
std::optional<std::string_view> last_named_component(std::string_view rest,
                                                     IsSeparator is_separator) {
  for (;;) {
    while (!rest.empty() && is_separator(rest.back()))
      rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
    std::size_t start = rest.size();
    while (start > 0 && !is_separator(rest[start - 1]))
      --start;
    const std::string_view component = rest.substr(start);
    if (component == "..") return std::nullopt;
    if (component != ".") return component;
    if (start == 0) return std::nullopt;  // a leading "." names the current folder, not a name
    rest = rest.substr(0, start);
  }
}

}  // namespace kivo::platform
