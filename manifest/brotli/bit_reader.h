#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kivo::manifest::brotli {

// Reads a brotli stream's bits, least significant bit of each byte first. Reading past the
// end yields zero bits and marks the reader overrun, so the decoder checks once per step.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

  // The next n bits (n <= 24) as an unsigned number, first bit lowest.
  std::uint32_t read(unsigned n) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < n; ++i)
      value |= static_cast<std::uint32_t>(read_bit()) << i;
    return value;
  }

  unsigned read_bit() {
    const std::size_t byte = position_ >> 3;
    if (byte >= data_.size()) {
      overrun_ = true;
      return 0;
    }
    const unsigned bit = (data_[byte] >> (position_ & 7)) & 1U;
    ++position_;
    return bit;
  }

  // Moves to the next byte boundary; false when a skipped bit is not zero.
  bool align_to_byte() {
    while ((position_ & 7) != 0) {
      if (read_bit() != 0) return false;
    }
    return !overrun_;
  }

  // The next `count` whole bytes; the reader must be at a byte boundary. Empty and overrun
  // when the stream holds fewer.
  std::span<const std::uint8_t> take_bytes(std::size_t count) {
    const std::size_t byte = position_ >> 3;
    if (count > data_.size() - byte) {
      overrun_ = true;
      return {};
    }
    position_ += count * 8;
    return data_.subspan(byte, count);
  }

  bool overrun() const { return overrun_; }
  // Whether every byte has been read (the reader being at a byte boundary).
  bool at_end() const { return (position_ >> 3) == data_.size() && (position_ & 7) == 0; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
  bool overrun_ = false;
};

}  // namespace kivo::manifest::brotli
