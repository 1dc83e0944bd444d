#pragma once

// Writes the smallest brotli stream whose whole content is one static-dictionary reference:
// a 64 KiB window, one last meta-block of `output_length` bytes, single-symbol prefix codes
// (which take no bits), and one command with no literals, copy length `length` and the
// distance that names dictionary word `word_id` (word index and transform) at position 0.
// Used to read the dictionary out of a reference decoder and to probe decoders.

#include <cstdint>
#include <vector>

namespace kivo::tools {

class StreamBitWriter {
 public:
  void write(std::uint32_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (((value >> i) & 1U) << used_));
      used_ = (used_ + 1) & 7;
    }
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  unsigned used_ = 0;
};

// A one-symbol prefix code: the simple form with one listed symbol.
inline void write_single_symbol_code(StreamBitWriter& out, std::uint32_t symbol,
                                     unsigned symbol_bits) {
  out.write(1, 2);  // simple form
  out.write(0, 2);  // one symbol
  out.write(symbol, symbol_bits);
}

inline std::vector<std::uint8_t> dictionary_reference_stream(unsigned length, std::uint32_t word_id,
                                                             std::uint32_t output_length) {
  // Copy length code (lengths 4 to 24 need codes 2 to 12).
  static constexpr std::uint32_t COPY_BASE[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 18, 22};
  static constexpr unsigned COPY_BITS[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3};
  unsigned copy_code = 12;
  while (COPY_BASE[copy_code] > length)
    --copy_code;
  // Insert code 0 with copy codes 0-7 is command cell 128, with 8-15 cell 192.
  const std::uint32_t command = copy_code < 8 ? 128 + copy_code : 192 + (copy_code - 8);

  // Distance code with NPOSTFIX = NDIRECT = 0: distance = offset + extra + 1.
  const std::uint32_t distance = word_id + 1;
  unsigned distance_code = 0;
  unsigned extra_bits = 0;
  std::uint32_t offset = 0;
  for (; distance_code < 48; ++distance_code) {
    extra_bits = 1 + (distance_code >> 1);
    offset = ((2U + (distance_code & 1)) << extra_bits) - 4;
    if (distance - 1 >= offset && distance - 1 < offset + (1U << extra_bits)) break;
  }

  StreamBitWriter out;
  out.write(0, 1);                   // window bits 16
  out.write(1, 1);                   // last meta-block
  out.write(0, 1);                   // not empty
  out.write(0, 2);                   // four length nibbles
  out.write(output_length - 1, 16);  // length - 1
  out.write(0, 1);                   // one literal block type
  out.write(0, 1);                   // one command block type
  out.write(0, 1);                   // one distance block type
  out.write(0, 2);                   // no postfix bits
  out.write(0, 4);                   // no direct distances
  out.write(0, 2);                   // literal context mode
  out.write(0, 1);                   // one literal prefix code
  out.write(0, 1);                   // one distance prefix code
  write_single_symbol_code(out, 'x', 8);
  write_single_symbol_code(out, command, 10);
  write_single_symbol_code(out, 16 + distance_code, 6);
  out.write(length - COPY_BASE[copy_code], COPY_BITS[copy_code]);
  out.write(distance - 1 - offset, extra_bits);
  return out.take();
}

}  // namespace kivo::tools
