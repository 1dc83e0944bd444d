/*
 * Converts one label between code points and Punycode: the ASCII characters come first, then "-",
 * then variable-length base-36 numbers that say which code point to insert next and where. Decoder
 * and encoder keep the same running state (code point, distance and bias) and update it through
 * the same helpers, so a change to one side must be matched on the other. Arithmetic that would
 * overflow 32 bits ends in nullopt.
 */
#include "framework/url/punycode.h"

#include <cstdint>
#include <limits>

namespace hostkit::url {
namespace {

constexpr std::uint32_t BASE = 36;
constexpr std::uint32_t TMIN = 1;
constexpr std::uint32_t TMAX = 26;
constexpr std::uint32_t SKEW = 38;
constexpr std::uint32_t DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72;
constexpr std::uint32_t INITIAL_N = 128;
constexpr std::uint32_t MAX_U32 = std::numeric_limits<std::uint32_t>::max();

// Computes the bias for the next number from the size of the last one, so that thresholds suit
// distances of similar size. The first distance is damped much harder because it includes the jump
// from ASCII to the label's script.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / DAMP : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((BASE - TMIN) * TMAX) / 2) {
    delta /= BASE - TMIN;
    k += BASE;
  }
  return k + (((BASE - TMIN + 1) * delta) / (delta + SKEW));
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 26;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// `d` must be below 36: 0 to 25 give "a" to "z", 26 to 35 give "0" to "9".
char digit_char(std::uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

// Clamps k - bias to TMIN..TMAX. The first test also keeps the unsigned subtraction from wrapping.
// With bias 72, k = 36 gives 1 and k = 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return TMIN;
  if (k >= bias + TMAX) return TMAX;
  return k - bias;
}

}  // namespace

std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::u32string output;
  // The last "-" is the delimiter, since the ASCII part may contain hyphens of its own. Without
  // one, the whole input is digits.
  std::size_t basic_end = input.rfind('-');
  std::size_t pos = 0;
  if (basic_end != std::string_view::npos) {
    for (std::size_t i = 0; i < basic_end; ++i) {
      auto c = static_cast<unsigned char>(input[i]);
      if (c >= 0x80) return std::nullopt;
      output.push_back(c);
    }
    pos = basic_end + 1;
  }
  std::uint32_t n = INITIAL_N;
  std::uint32_t bias = INITIAL_BIAS;
  std::uint32_t i = 0;
  while (pos < input.size()) {
    const std::uint32_t old_i = i;
    // Weight of the next digit. "tda" has digits 19, 3 and 0, and the first two thresholds are 1,
    // so i = 19 + 3 * 35 + 0 = 124. With an empty output that gives n = 128 + 124 = U+00FC at
    // position 0.
    std::uint32_t w = 1;
    for (std::uint32_t k = BASE;; k += BASE) {
      if (pos >= input.size()) return std::nullopt;
      const int digit = digit_value(input[pos++]);
      if (digit < 0) return std::nullopt;
      const auto d = static_cast<std::uint32_t>(digit);
      // Tested by division beforehand, because i + d * w could already have wrapped.
      if (d > (MAX_U32 - i) / w) return std::nullopt;
      i += d * w;
      const std::uint32_t t = threshold(k, bias);
      if (d < t) break;
      if (w > MAX_U32 / (BASE - t)) return std::nullopt;
      w *= BASE - t;
    }
    const auto length = static_cast<std::uint32_t>(output.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > MAX_U32 - n) return std::nullopt;
    // `i` counts insert positions across successive code points: the quotient says how many code
    // points to move on, the remainder where to insert.
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return output;
}

std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string output;
  for (char32_t c : input) {
    if (c < 0x80) output.push_back(static_cast<char>(c));
  }
  const auto basic_count = static_cast<std::uint32_t>(output.size());
  std::uint32_t handled = basic_count;
  // An all-ASCII label therefore ends in the delimiter: "abc" gives "abc-".
  if (basic_count > 0) output.push_back('-');
  std::uint32_t n = INITIAL_N;
  std::uint32_t delta = 0;
  std::uint32_t bias = INITIAL_BIAS;
  while (handled < input.size()) {
    std::uint32_t m = MAX_U32;
    for (char32_t c : input) {
      // Finds the smallest code point not yet written, as they are encoded in ascending order.
      if (c >= n && c < m) m = c;
    }
    if (m - n > (MAX_U32 - delta) / (handled + 1)) return std::nullopt;
    // Each code point value skipped stands for handled + 1 possible insert positions in the
    // decoder.
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      // Smaller code points are already in the decoder's output, so each one passed moves the
      // insert position by one. A result of 0 means the counter wrapped.
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = BASE;; k += BASE) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        output.push_back(digit_char(t + (q - t) % (BASE - t)));
        q = (q - t) / (BASE - t);
      }
      output.push_back(digit_char(q));
      bias = adapt(delta, handled + 1, handled == basic_count);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return output;
}

}  // namespace hostkit::url
