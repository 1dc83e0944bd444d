#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hostkit {

// A quick JSON reader for the values pages send, for the texts the general parser reads one
// character at a time: long strings are taken in runs and copied once into the value. It takes
// strict JSON only and gives nothing for any text it does not take (bad JSON, and a few legal
// rarities: numbers out of the 64-bit or double range, nesting deeper than 256, a byte-order
// mark); the general parser then decides what such a text means. For every text it takes, the
// value is exactly the general parser's, number kinds included.

// One value starting at `at` (after optional whitespace); on success `at` is just past it.
std::optional<nlohmann::json> read_plain_json_value(std::string_view text, std::size_t& at);

// A whole text holding one value, whitespace around it allowed.
std::optional<nlohmann::json> read_plain_json(std::string_view text);

}  // namespace hostkit
