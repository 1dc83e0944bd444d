/*
 * Escapes bytes as "%XX" by looking each one up in a 256-entry table with one bit per encode set,
 * and turns such escapes back into bytes. The table is computed at compile time from a short list
 * of sets, each given as a parent plus extra characters, so a character added to one set also
 * reaches the sets built on it. The encoder appends to the caller's string, while the decoder
 * returns a new one.
 */
#include "framework/url/percent_encoding.h"

#include <array>
#include <cstdint>

#include "base/json_escape.h"

namespace hostkit::url {
namespace {

struct SetDefinition {
  EncodeSet set;
  EncodeSet parent;  // every byte of the parent set is in this one too
  std::string_view extra;
};

// In an order where each parent comes before the sets built on it.
constexpr SetDefinition SET_DEFINITIONS[] = {
    {EncodeSet::fragment, EncodeSet::c0_control, " \"<>`"},
    {EncodeSet::query, EncodeSet::c0_control, " \"#<>"},
    {EncodeSet::special_query, EncodeSet::query, "'"},
    {EncodeSet::path, EncodeSet::query, "?^`{}"},
    {EncodeSet::userinfo, EncodeSet::path, "/:;=@[\\]^|"},
    {EncodeSet::component, EncodeSet::userinfo, "$%&+,"},
    {EncodeSet::form_urlencoded, EncodeSet::component, "!'()~"},
};

// The eight sets use up the eight bits of a table entry, so a ninth set needs a wider entry type.
constexpr std::uint8_t bit(EncodeSet set) {
  return static_cast<std::uint8_t>(1u << static_cast<int>(set));
}

// One bit per set for each byte, built once at compile time.
constexpr std::array<std::uint8_t, 256> build_table() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x100; ++c) {
    if (c < 0x20 || c > 0x7E) table[c] |= bit(EncodeSet::c0_control);
  }
  // The parent's bits must be complete before they are copied. For example, "?" gets the path bit
  // from `extra`, and the later rows for userinfo, component and form_urlencoded then pick it up
  // through their parents.
  for (const SetDefinition& def : SET_DEFINITIONS) {
    for (auto& entry : table) {
      if (entry & bit(def.parent)) entry |= bit(def.set);
    }
    for (char c : def.extra)
      table[static_cast<unsigned char>(c)] |= bit(def.set);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> ENCODE_TABLE = build_table();
constexpr char HEX_UPPER[] = "0123456789ABCDEF";

int hex_value(char c) {
  return base::hex_digit_value(static_cast<unsigned char>(c));
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (ENCODE_TABLE[byte] >> static_cast<int>(set)) & 1u;
}

// Only component and form_urlencoded contain "%", so with the other sets an escape already in
// `input` passes through unchanged. `input` must not view `out`, whose storage can move while it
// grows.
void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set) {
  const std::uint8_t mask = bit(set);
  const auto table = [&input](std::size_t i) {
    return ENCODE_TABLE[static_cast<unsigned char>(input[i])];
  };
  // Start of the bytes not yet copied. The four-byte skip leaves it at 0, so what it passes over
  // is copied with the first escape or by the final append.
  std::size_t run_start = 0;
  std::size_t i = 0;
  // Most input needs no escape at all: four bytes are cleared with one test.
  while (i + 4 <= input.size() &&
         ((table(i) | table(i + 1) | table(i + 2) | table(i + 3)) & mask) == 0)
    i += 4;
  for (; i < input.size(); ++i) {
    auto byte = static_cast<unsigned char>(input[i]);
    if ((ENCODE_TABLE[byte] & mask) == 0) continue;
    out.append(input.data() + run_start, i - run_start);
    const char escape[3] = {'%', HEX_UPPER[byte >> 4], HEX_UPPER[byte & 0xF]};
    out.append(escape, 3);
    run_start = i + 1;
  }
  out.append(input.data() + run_start, input.size() - run_start);
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Both digits must lie inside the input, so a trailing "%4" is copied as it is. Decoded bytes
    // are not scanned again: "%2541" becomes "%41", not "A".
    if (input[i] == '%' && i + 2 < input.size()) {
      int hi = hex_value(input[i + 1]);
      int lo = hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace hostkit::url
