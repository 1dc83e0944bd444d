#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "manifest/brotli/bit_reader.h"

namespace kivo::manifest::brotli {

// A canonical prefix code. Codes are assigned in order of length, then symbol; a code with
// one used symbol takes no bits at all.
class PrefixCode {
 public:
  static constexpr unsigned MAX_LENGTH = 15;

  // From one code length per symbol (0: symbol unused). Nothing when no symbol is used or the
  // lengths over-subscribe the code space.
  static std::optional<PrefixCode> from_lengths(std::span<const std::uint8_t> lengths);

  // The next symbol; nothing when the bits form no code of this prefix code.
  std::optional<std::uint32_t> decode(BitReader& reader) const;

 private:
  std::array<std::uint16_t, MAX_LENGTH + 1> count_{};
  std::vector<std::uint16_t> symbols_;
  bool single_ = false;
};

// Reads a prefix code description for an alphabet of `alphabet_size` symbols: the simple form
// (one to four listed symbols) or the complex form (code lengths coded with a code of their
// own, with run-length repeats).
std::optional<PrefixCode> read_prefix_code(BitReader& reader, std::uint32_t alphabet_size);

}  // namespace kivo::manifest::brotli
