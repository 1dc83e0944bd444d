/*
 * Expands a brotli stream into one growing vector, which also serves as the history that later
 * copies read from. Control runs from the window size through one meta-block after another until
 * the one flagged last. A compressed meta-block first reads its block switches, context maps and
 * prefix codes, then loops over commands, which add literals and then usually a copy from the
 * output or a dictionary word. Output, recent distances and the window limit carry over between
 * meta-blocks. A failure at any step passes up as false or an empty optional, and the partial
 * output is discarded.
 */
#include "manifest/brotli/decoder.h"

#include <array>
#include <numeric>

#include "manifest/brotli/bit_reader.h"
#include "manifest/brotli/dictionary.h"
#include "manifest/brotli/literal_context.h"
#include "manifest/brotli/prefix_code.h"
#include "manifest/brotli/transforms.h"

namespace kivo::manifest::brotli {

namespace {

// A symbol stands for a range of lengths: base plus the number held in the next extra_bits bits.
// In the tables below each range ends just before the next base, so insert entry {10, 2} covers 10
// to 13 and the next one starts at 14.
struct LengthCode {
  std::uint32_t base;
  std::uint8_t extra_bits;
};

constexpr std::array<LengthCode, 26> BLOCK_COUNT_CODES{{
    {1, 2},     {5, 2},     {9, 2},     {13, 2},    {17, 3},     {25, 3},  {33, 3},
    {41, 3},    {49, 4},    {65, 4},    {81, 4},    {97, 4},     {113, 5}, {145, 5},
    {177, 5},   {209, 5},   {241, 6},   {305, 6},   {369, 7},    {497, 8}, {753, 9},
    {1265, 10}, {2289, 11}, {4337, 12}, {8433, 13}, {16625, 24},
}};

constexpr std::array<LengthCode, 24> INSERT_LENGTH_CODES{{
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},     {5, 0},     {6, 1},     {8, 1},
    {10, 2},  {14, 2},  {18, 3},  {26, 3},  {34, 4},    {50, 4},    {66, 5},    {98, 5},
    {130, 6}, {194, 7}, {322, 8}, {578, 9}, {1090, 10}, {2114, 12}, {6210, 14}, {22594, 24},
}};

constexpr std::array<LengthCode, 24> COPY_LENGTH_CODES{{
    {2, 0},  {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},     {9, 0},
    {10, 1}, {12, 1},  {14, 2},  {18, 2},  {22, 3},  {30, 3},  {38, 4},    {54, 4},
    {70, 5}, {102, 5}, {134, 6}, {198, 7}, {326, 8}, {582, 9}, {1094, 10}, {2118, 24},
}};

// The insert and copy code groups of each block of 64 command symbols.
struct CommandCell {
  std::uint8_t insert_base;
  std::uint8_t copy_base;
  bool last_distance;  // the command reuses the last distance without a distance code
};
constexpr std::array<CommandCell, 11> COMMAND_CELLS{{
    {0, 0, true},
    {0, 8, true},
    {0, 0, false},
    {0, 8, false},
    {8, 0, false},
    {8, 8, false},
    {0, 16, false},
    {16, 0, false},
    {8, 16, false},
    {16, 8, false},
    {16, 16, false},
}};

constexpr std::uint32_t LITERAL_ALPHABET = 256;
constexpr std::uint32_t COMMAND_ALPHABET = 704;
constexpr std::uint32_t BLOCK_COUNT_ALPHABET = 26;
constexpr std::uint32_t LITERAL_CONTEXTS = 64;
constexpr std::uint32_t DISTANCE_CONTEXTS = 4;
// A meta-block holds at most 1 << 24 bytes, because its length is at most six nibbles plus one, so
// the literals of a single block type cannot use this count up.
constexpr std::uint32_t UNLIMITED_BLOCK = 1U << 24;

// Reads 0 to 255: a zero bit is 0, otherwise a three-bit width says how many bits follow. Width 3
// with bits of value 5 gives 8 + 5 = 13. Callers add one, so their counts run from 1 to 256.
std::uint32_t read_var_len_uint8(BitReader& reader) {
  if (reader.read_bit() == 0) return 0;
  const unsigned bits = reader.read(3);
  if (bits == 0) return 1;
  return (1U << bits) + reader.read(bits);
}

// Block types and counts of one category (literals, commands or distances).
class BlockSwitch {
 public:
  // Must succeed before advance is called. With one block type the stream holds no type or count
  // code, so both optionals stay empty; otherwise the first block's count follows the two codes,
  // and its type is 0 without being sent.
  bool read_header(BitReader& reader) {
    count_ = read_var_len_uint8(reader) + 1;
    type_ = 0;
    previous_type_ = 1;
    remaining_ = UNLIMITED_BLOCK;
    if (count_ < 2) return !reader.overrun();
    type_code_ = read_prefix_code(reader, count_ + 2);
    count_code_ = read_prefix_code(reader, BLOCK_COUNT_ALPHABET);
    return type_code_ && count_code_ && read_block_count(reader);
  }

  // Counts one more symbol of the category, switching to the next block type first when
  // the current block is used up.
  bool advance(BitReader& reader) {
    // A switch takes its bits from the stream just before the symbol that needs it, so callers
    // must advance before they use type() or decode that symbol.
    if (remaining_ == 0 && !switch_type(reader)) return false;
    --remaining_;
    return true;
  }

  std::uint32_t count() const { return count_; }
  std::uint32_t type() const { return type_; }

 private:
  bool switch_type(BitReader& reader) {
    const auto symbol = type_code_->decode(reader);
    if (!symbol) return false;
    // Symbol 0 goes back to the previous type, 1 moves to the following one, and higher symbols
    // name a type directly. With 3 types and type 2 current, symbol 1 gives 3, which wraps to 0,
    // and symbol 3 gives type 1.
    std::uint32_t next = *symbol == 0 ? previous_type_ : *symbol == 1 ? type_ + 1 : *symbol - 2;
    if (next >= count_) next -= count_;
    previous_type_ = type_;
    type_ = next;
    return read_block_count(reader);
  }

  bool read_block_count(BitReader& reader) {
    const auto symbol = count_code_->decode(reader);
    if (!symbol) return false;
    const LengthCode& code = BLOCK_COUNT_CODES[*symbol];
    remaining_ = code.base + reader.read(code.extra_bits);
    return !reader.overrun();
  }

  std::uint32_t count_ = 1;
  std::uint32_t type_ = 0;
  std::uint32_t previous_type_ = 1;
  std::uint32_t remaining_ = UNLIMITED_BLOCK;
  std::optional<PrefixCode> type_code_;
  std::optional<PrefixCode> count_code_;
};

// Each value is a position in a list of bytes; the byte found there replaces the value and moves
// to the front. Input 1, 1, 0 becomes 1, 0, 0: the first 1 brings byte 1 forward, the second finds
// byte 0 behind it, and the 0 repeats that byte.
void inverse_move_to_front(std::vector<std::uint8_t>& values) {
  std::array<std::uint8_t, 256> order{};
  std::iota(order.begin(), order.end(), std::uint8_t{0});
  for (auto& value : values) {
    const std::uint8_t index = value;
    value = order[index];
    for (unsigned i = index; i > 0; --i)
      order[i] = order[i - 1];
    order[0] = value;
  }
}

// A context map of `size` entries naming one of `trees` prefix codes each.
std::optional<std::vector<std::uint8_t>> read_context_map(BitReader& reader, std::uint32_t size,
                                                          std::uint32_t trees) {
  std::vector<std::uint8_t> map(size, 0);
  if (trees < 2) return map;
  // Symbols 1 to max_run_prefix are runs of zeros, and higher ones are tree numbers shifted up by
  // that amount. With max_run_prefix 2 and 4 trees there are 6 symbols: symbol 2 with extra bits
  // of 3 skips 4 + 3 = 7 entries, and symbol 5 stores tree 3.
  const std::uint32_t max_run_prefix = reader.read_bit() == 1 ? reader.read(4) + 1 : 0;
  const auto code = read_prefix_code(reader, trees + max_run_prefix);
  if (!code) return std::nullopt;
  for (std::uint32_t i = 0; i < size;) {
    const auto symbol = code->decode(reader);
    if (!symbol || reader.overrun()) return std::nullopt;
    if (*symbol == 0) {
      map[i++] = 0;
    } else if (*symbol <= max_run_prefix) {
      const std::uint32_t run = (1U << *symbol) + reader.read(*symbol);
      if (run > size - i) return std::nullopt;
      i += run;  // already zero
    } else {
      map[i++] = static_cast<std::uint8_t>(*symbol - max_run_prefix);
    }
  }
  // Entries are below the tree count here and stay so, because such positions reorder just that
  // many leading values among themselves. The decoder relies on this when it indexes its prefix
  // codes by map entry.
  if (reader.read_bit() == 1) inverse_move_to_front(map);
  if (reader.overrun()) return std::nullopt;
  return map;
}

std::optional<std::vector<PrefixCode>> read_prefix_codes(BitReader& reader, std::uint32_t count,
                                                         std::uint32_t alphabet_size) {
  std::vector<PrefixCode> codes;
  codes.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto code = read_prefix_code(reader, alphabet_size);
    if (!code) return std::nullopt;
    codes.push_back(std::move(*code));
  }
  return codes;
}

class StreamDecoder {
 public:
  explicit StreamDecoder(std::span<const std::uint8_t> stream) : reader_(stream) {
    out_.reserve(stream.size());
  }

  std::optional<std::vector<std::uint8_t>> run() {
    if (!read_window_bits()) return std::nullopt;
    for (bool last = false; !last;) {
      if (!decode_meta_block(last)) return std::nullopt;
    }
    // The final byte is padded with zero bits, and nothing follows the stream.
    if (!reader_.align_to_byte() || !reader_.at_end()) return std::nullopt;
    return std::move(out_);
  }

 private:
  bool read_window_bits() {
    unsigned bits = 16;
    if (reader_.read_bit() == 1) {
      const unsigned n = reader_.read(3);
      if (n != 0) {
        bits = 17 + n;
      } else {
        const unsigned m = reader_.read(3);
        if (m == 1) return false;  // the large-window extension is not brotli of RFC 7932
        bits = m == 0 ? 17 : 8 + m;
      }
    }
    max_backward_ = (std::size_t{1} << bits) - 16;
    return !reader_.overrun();
  }

  bool decode_meta_block(bool& last) {
    last = reader_.read_bit() == 1;
    if (last && reader_.read_bit() == 1) return !reader_.overrun();  // empty last block

    const unsigned nibbles_code = reader_.read(2);
    if (nibbles_code == 3) return !last && skip_metadata();
    const unsigned nibbles = nibbles_code + 4;
    std::uint32_t length = 0;
    for (unsigned i = 0; i < nibbles; ++i) {
      const std::uint32_t nibble = reader_.read(4);
      // A length must use as few nibbles as it can, so with five or six of them the top one may
      // not be zero. Nibbles arrive lowest first: 15, 1, 0, 0 give 31, hence 32 bytes.
      if (i + 1 == nibbles && nibbles > 4 && nibble == 0) return false;
      length |= nibble << (4 * i);
    }
    remaining_ = std::size_t{length} + 1;

    if (!last && reader_.read_bit() == 1) return copy_uncompressed();
    return !reader_.overrun() && decode_compressed();
  }

  bool skip_metadata() {
    if (reader_.read_bit() != 0) return false;  // reserved
    const unsigned bytes = reader_.read(2);
    std::uint32_t length = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      const std::uint32_t byte = reader_.read(8);
      if (i + 1 == bytes && bytes > 1 && byte == 0) return false;
      length |= byte << (8 * i);
    }
    if (bytes > 0) ++length;
    if (!reader_.align_to_byte()) return false;
    reader_.take_bytes(length);
    return !reader_.overrun();
  }

  bool copy_uncompressed() {
    if (!reader_.align_to_byte()) return false;
    const auto bytes = reader_.take_bytes(remaining_);
    if (reader_.overrun()) return false;
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return true;
  }

  // The header reads cannot be reordered: each starts where the one before ended, and the block
  // and tree counts set the sizes of the maps and code lists that follow.
  bool decode_compressed() {
    BlockSwitch literal_blocks;
    BlockSwitch command_blocks;
    BlockSwitch distance_blocks;
    if (!literal_blocks.read_header(reader_) || !command_blocks.read_header(reader_) ||
        !distance_blocks.read_header(reader_)) {
      return false;
    }
    const unsigned postfix_bits = reader_.read(2);
    const std::uint32_t direct = reader_.read(4) << postfix_bits;

    std::vector<ContextMode> modes(literal_blocks.count());
    for (auto& mode : modes)
      mode = static_cast<ContextMode>(reader_.read(2));

    const std::uint32_t literal_trees = read_var_len_uint8(reader_) + 1;
    const auto literal_map =
        read_context_map(reader_, literal_blocks.count() * LITERAL_CONTEXTS, literal_trees);
    const std::uint32_t distance_trees = read_var_len_uint8(reader_) + 1;
    const auto distance_map =
        read_context_map(reader_, distance_blocks.count() * DISTANCE_CONTEXTS, distance_trees);
    if (!literal_map || !distance_map) return false;

    const auto literal_codes = read_prefix_codes(reader_, literal_trees, LITERAL_ALPHABET);
    const auto command_codes = read_prefix_codes(reader_, command_blocks.count(), COMMAND_ALPHABET);
    const auto distance_codes =
        read_prefix_codes(reader_, distance_trees, 16 + direct + (48U << postfix_bits));
    if (!literal_codes || !command_codes || !distance_codes || reader_.overrun()) return false;

    while (remaining_ > 0) {
      if (!command_blocks.advance(reader_)) return false;
      const auto command = (*command_codes)[command_blocks.type()].decode(reader_);
      if (!command) return false;
      // The high bits pick a cell, the next three bits the insert code and the low three the copy
      // code. Symbol 300 is 4 * 64 + 5 * 8 + 4: cell 4 has insert base 8 and copy base 0, giving
      // insert code 13 (50 to 65 literals) and copy code 4 (6 bytes).
      const CommandCell& cell = COMMAND_CELLS[*command >> 6];
      const LengthCode& insert_code = INSERT_LENGTH_CODES[cell.insert_base + ((*command >> 3) & 7)];
      const LengthCode& copy_code = COPY_LENGTH_CODES[cell.copy_base + (*command & 7)];
      const std::uint32_t insert_length = insert_code.base + reader_.read(insert_code.extra_bits);
      const std::uint32_t copy_length = copy_code.base + reader_.read(copy_code.extra_bits);

      if (insert_length > remaining_) return false;
      for (std::uint32_t i = 0; i < insert_length; ++i) {
        if (!literal_blocks.advance(reader_)) return false;
        // The two bytes before this literal may come from an earlier copy or meta-block, and the
        // previous literal must already be in the output when they are looked up.
        const std::uint8_t context =
            literal_context(modes[literal_blocks.type()], previous_byte(1), previous_byte(2));
        const auto tree = (*literal_map)[literal_blocks.type() * LITERAL_CONTEXTS + context];
        const auto literal = (*literal_codes)[tree].decode(reader_);
        if (!literal) return false;
        out_.push_back(static_cast<std::uint8_t>(*literal));
      }
      remaining_ -= insert_length;
      if (reader_.overrun()) return false;
      if (remaining_ == 0) break;  // the last command of a block may end after its literals

      std::size_t distance = distances_[0];
      bool remember = false;
      if (!cell.last_distance) {
        if (!distance_blocks.advance(reader_)) return false;
        // Copy lengths start at 2, so the subtraction cannot wrap: 2, 3 and 4 give contexts 0, 1
        // and 2, and longer copies give 3.
        const std::uint32_t context = copy_length > 4 ? 3 : copy_length - 2;
        const auto tree = (*distance_map)[distance_blocks.type() * DISTANCE_CONTEXTS + context];
        const auto code = (*distance_codes)[tree].decode(reader_);
        if (!code || !distance_of(*code, postfix_bits, direct, distance)) return false;
        // Code 0 names the distance already at the front; storing it again would shift the others
        // and change what later codes mean.
        remember = *code != 0;
      }
      if (!copy(distance, copy_length, remember)) return false;
    }
    return true;
  }

  std::uint8_t previous_byte(std::size_t back) const {
    return out_.size() >= back ? out_[out_.size() - back] : 0;
  }

  // The distance a distance code stands for: one of the last four, one of them adjusted, a
  // direct distance, or one with extra bits.
  bool distance_of(std::uint32_t code, unsigned postfix_bits, std::uint32_t direct,
                   std::size_t& distance) {
    static constexpr std::array<std::uint8_t, 16> LAST_INDEX{0, 1, 2, 3, 0, 0, 0, 0,
                                                             0, 0, 1, 1, 1, 1, 1, 1};
    static constexpr std::array<int, 16> ADJUSTMENT{0,  0, 0,  0, -1, 1, -2, 2,
                                                    -3, 3, -1, 1, -2, 2, -3, 3};
    if (code < 16) {
      // Signed arithmetic lets the result reach zero or below, which is rejected. Code 8 subtracts
      // 3 from the latest distance, so 11 gives 8 while 3 gives 0 and fails.
      const long long value =
          static_cast<long long>(distances_[LAST_INDEX[code]]) + ADJUSTMENT[code];
      if (value <= 0) return false;
      distance = static_cast<std::size_t>(value);
      return true;
    }
    if (code < 16 + direct) {
      distance = code - 15;
      return true;
    }
    // The low postfix bits pass straight into the distance, the next bit picks half of a range,
    // and the rest sets the number of extra bits. With postfix_bits 1 and direct 4, code 25 gives
    // value 5, postfix 1, high 2, 2 extra bits and offset 4; extra bits of 3 then make (4 + 3) * 2
    // + 1 + 4 + 1 = 20.
    const std::uint32_t value = code - direct - 16;
    const std::uint32_t postfix = value & ((1U << postfix_bits) - 1);
    const std::uint32_t high = value >> postfix_bits;
    const unsigned extra_bits = 1 + (value >> (postfix_bits + 1));
    if (extra_bits > 24) return false;
    const std::size_t offset = ((std::size_t{2} + (high & 1)) << extra_bits) - 4;
    distance = ((offset + reader_.read(extra_bits)) << postfix_bits) + postfix + direct + 1;
    return !reader_.overrun();
  }

  bool copy(std::size_t distance, std::uint32_t length, bool remember) {
    // Early in the stream the output is shorter than the window, so its size is the limit.
    // Distances past the limit number dictionary words, with limit + 1 as word id 0.
    const std::size_t max_distance = std::min(max_backward_, out_.size());
    if (distance > max_distance) return copy_dictionary_word(distance - max_distance - 1, length);
    if (length > remaining_) return false;
    const std::size_t from = out_.size() - distance;
    // Copying goes byte by byte because the source may overlap the bytes being written: distance 1
    // and length 5 repeat the last byte five times. An index stays valid when push_back moves the
    // buffer.
    for (std::uint32_t i = 0; i < length; ++i)
      out_.push_back(out_[from + i]);
    remaining_ -= length;
    if (remember) {
      distances_ = {distance, distances_[0], distances_[1], distances_[2]};
    }
    return true;
  }

  // The low bits of the id number a word of this length and the rest pick a transform: id 1099
  // with length 4 has 10 index bits, giving transform 1 and word 75. A transform can change the
  // size, so remaining_ drops by the bytes really added, not by length.
  bool copy_dictionary_word(std::size_t word_id, std::uint32_t length) {
    if (length < MIN_WORD_LENGTH || length > MAX_WORD_LENGTH) return false;
    const unsigned index_bits = WORD_COUNT_BITS[length];
    const std::size_t transform = word_id >> index_bits;
    if (transform >= TRANSFORM_COUNT) return false;
    const auto word =
        dictionary_word(length, static_cast<std::uint32_t>(word_id & ((1U << index_bits) - 1)));
    if (!word) return false;
    const std::size_t before = out_.size();
    append_transformed_word(static_cast<unsigned>(transform), *word, out_);
    const std::size_t added = out_.size() - before;
    if (added > remaining_) return false;
    remaining_ -= added;
    return true;
  }

  BitReader reader_;
  std::vector<std::uint8_t> out_;
  std::size_t max_backward_ = 0;
  std::size_t remaining_ = 0;
  // The last four distances, most recent first.
  std::array<std::size_t, 4> distances_{4, 11, 15, 16};
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream) {
  return StreamDecoder(stream).run();
}

}  // namespace kivo::manifest::brotli
