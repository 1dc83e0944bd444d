/*
 * Turns prefix code descriptions from the bit stream into decoding tables. read_prefix_code picks
 * the simple or the complex form; both produce one code length per symbol and hand the list to
 * from_lengths, which counts the lengths and sorts the used symbols. The complex form goes through
 * from_lengths twice, since its lengths are themselves coded with a small prefix code that must be
 * built first. decode then finds a symbol from the counts and the sorted list, one bit at a time.
 */
#include "manifest/brotli/prefix_code.h"

#include <algorithm>

namespace kivo::manifest::brotli {

namespace {

// The code lengths of the code-length alphabet are sent in this order.
constexpr std::array<std::uint8_t, 18> CODE_LENGTH_ORDER{1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                         7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr unsigned CODE_LENGTH_ALPHABET = 18;
constexpr std::uint8_t REPEAT_PREVIOUS = 16;  // repeat the previous non-zero length
constexpr std::uint8_t REPEAT_ZERO = 17;      // repeat zero
constexpr std::uint8_t INITIAL_REPEATED_LENGTH = 8;

// A code length of the code-length alphabet, sent with a fixed code of two to four bits:
// (first bits read lowest) 00 -> 0, 01 -> 4, 10 -> 3, 011 -> 2, 0111 -> 1, 1111 -> 5.
std::uint8_t read_code_length_code_length(BitReader& reader) {
  switch (reader.read(2)) {
    case 0:
      return 0;
    case 1:
      return 4;
    case 2:
      return 3;
    default:
      if (reader.read_bit() == 0) return 2;
      return reader.read_bit() == 0 ? 1 : 5;
  }
}

// Bits needed to write the highest symbol. 704 symbols take 10 bits, which can also express 704 to
// 1023, so the caller still checks the range.
unsigned alphabet_bits(std::uint32_t alphabet_size) {
  unsigned bits = 0;
  while ((std::uint32_t{1} << bits) < alphabet_size)
    ++bits;
  return bits;
}

std::optional<PrefixCode> read_simple_code(BitReader& reader, std::uint32_t alphabet_size) {
  const unsigned count = reader.read(2) + 1;
  const unsigned bits = alphabet_bits(alphabet_size);
  std::array<std::uint32_t, 4> listed{};
  for (unsigned i = 0; i < count; ++i) {
    listed[i] = reader.read(bits);
    if (listed[i] >= alphabet_size) return std::nullopt;
    for (unsigned j = 0; j < i; ++j) {
      if (listed[j] == listed[i]) return std::nullopt;
    }
  }
  // Lengths in the order the symbols are listed; the canonical assignment does the rest.
  static constexpr std::array<std::array<std::uint8_t, 4>, 5> SHAPES{{
      {0, 0, 0, 0},  // one symbol: no bits
      {1, 1, 0, 0},
      {1, 2, 2, 0},
      {2, 2, 2, 2},
      {1, 2, 3, 3},  // four symbols with the tree-select bit set
  }};
  unsigned shape = count - 1;
  if (count == 4 && reader.read_bit() == 1) shape = 4;
  std::vector<std::uint8_t> lengths(alphabet_size, 0);
  // from_lengths counts a symbol as used when its length is not zero, so a lone symbol gets length
  // 1 although decode reads no bits for it.
  for (unsigned i = 0; i < count; ++i)
    lengths[listed[i]] = count == 1 ? 1 : SHAPES[shape][i];
  if (reader.overrun()) return std::nullopt;
  return PrefixCode::from_lengths(lengths);
}

std::optional<PrefixCode> read_complex_code(BitReader& reader, std::uint32_t alphabet_size,
                                            unsigned skip) {
  // The code lengths of the code-length alphabet; the first `skip` are zero.
  std::array<std::uint8_t, CODE_LENGTH_ALPHABET> code_length_lengths{};
  // Code space in units of 1/32, of which a length of 2 takes 8. Reading stops once the space is
  // full, and lengths not yet read stay zero. A single used length is accepted even though it
  // leaves space over.
  int space = 32;
  unsigned used = 0;
  for (unsigned i = skip; i < CODE_LENGTH_ALPHABET; ++i) {
    const std::uint8_t length = read_code_length_code_length(reader);
    code_length_lengths[CODE_LENGTH_ORDER[i]] = length;
    if (length != 0) {
      space -= 32 >> length;
      ++used;
      if (space <= 0) break;
    }
  }
  if (reader.overrun() || !(used == 1 || space == 0)) return std::nullopt;
  const auto code_length_code = PrefixCode::from_lengths(code_length_lengths);
  if (!code_length_code) return std::nullopt;

  std::vector<std::uint8_t> lengths(alphabet_size, 0);
  std::uint32_t symbol = 0;
  std::uint8_t previous_length = INITIAL_REPEATED_LENGTH;
  std::uint8_t repeated_length = 0;
  std::uint32_t repeat = 0;
  // Unused code space in units of the longest code: length 1 takes 16384 of the 32768. Once it
  // reaches zero, the remaining symbols are not sent and stay unused.
  int code_space = 1 << PrefixCode::MAX_LENGTH;
  while (symbol < alphabet_size && code_space > 0) {
    const auto code = code_length_code->decode(reader);
    if (!code || reader.overrun()) return std::nullopt;
    if (*code < REPEAT_PREVIOUS) {
      repeat = 0;
      lengths[symbol++] = static_cast<std::uint8_t>(*code);
      if (*code != 0) {
        previous_length = static_cast<std::uint8_t>(*code);
        code_space -= (1 << PrefixCode::MAX_LENGTH) >> *code;
      }
      continue;
    }
    // Consecutive repeat codes of the same kind multiply into one longer run.
    const unsigned extra_bits = *code == REPEAT_PREVIOUS ? 2 : 3;
    const std::uint8_t length = *code == REPEAT_PREVIOUS ? previous_length : 0;
    if (repeated_length != length) {
      repeat = 0;
      repeated_length = length;
    }
    // Two codes of 16 with extra bits 1 and 2 first give a run of 4, then (4 - 2) * 4 + 2 + 3 = 13
    // in total, so the second one writes the 9 that are new.
    const std::uint32_t old_repeat = repeat;
    if (repeat > 0) repeat = (repeat - 2) << extra_bits;
    repeat += reader.read(extra_bits) + 3;
    const std::uint32_t added = repeat - old_repeat;
    if (added > alphabet_size - symbol) return std::nullopt;
    std::fill_n(lengths.begin() + symbol, added, length);
    symbol += added;
    if (length != 0) code_space -= static_cast<int>(added << (PrefixCode::MAX_LENGTH - length));
  }
  if (reader.overrun() || code_space != 0) return std::nullopt;
  return PrefixCode::from_lengths(lengths);
}

}  // namespace

std::optional<PrefixCode> PrefixCode::from_lengths(std::span<const std::uint8_t> lengths) {
  PrefixCode code;
  std::size_t used = 0;
  for (const std::uint8_t length : lengths) {
    if (length > MAX_LENGTH) return std::nullopt;
    if (length != 0) {
      ++code.count_[length];
      ++used;
    }
  }
  if (used == 0) return std::nullopt;
  // The number of free codes doubles with each added bit, and a negative result means too many
  // codes. Three lengths of 1 give 2 - 3 = -1 and fail.
  int left = 1;
  for (unsigned length = 1; length <= MAX_LENGTH; ++length) {
    left = (left << 1) - code.count_[length];
    if (left < 0) return std::nullopt;
  }
  code.symbols_.reserve(used);
  for (unsigned length = 1; length <= MAX_LENGTH; ++length) {
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      if (lengths[symbol] == length) code.symbols_.push_back(static_cast<std::uint16_t>(symbol));
    }
  }
  code.single_ = used == 1;
  return code;
}

std::optional<std::uint32_t> PrefixCode::decode(BitReader& reader) const {
  if (single_) return symbols_.front();
  // Codes are packed from their most significant bit.
  int code = 0;
  // first is the lowest code of the current length and index the place of its symbol in symbols_.
  // With lengths 1, 2, 2 for symbols 0, 1, 2 and the bits 1, 1, code 1 lies past the one code of
  // length 1; then code 3, with first 2 and index 1, picks entry 2, which is symbol 2.
  int first = 0;
  int index = 0;
  for (unsigned length = 1; length <= MAX_LENGTH; ++length) {
    code |= static_cast<int>(reader.read_bit());
    const int count = count_[length];
    if (code - count < first) return symbols_[static_cast<std::size_t>(index + (code - first))];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return std::nullopt;
}

std::optional<PrefixCode> read_prefix_code(BitReader& reader, std::uint32_t alphabet_size) {
  const unsigned kind = reader.read(2);
  if (kind == 1) return read_simple_code(reader, alphabet_size);
  // Here kind is 0, 2 or 3 and doubles as the number of code-length entries left out at the start.
  return read_complex_code(reader, alphabet_size, kind);
}

}  // namespace kivo::manifest::brotli
