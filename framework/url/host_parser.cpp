/*
 * Turns the host part of a URL into its serialised form or an error. parse_host picks the route:
 * brackets mean IPv6, opaque hosts are checked and percent-encoded, and the rest are domains,
 * converted to ASCII and then checked for forbidden characters. A domain whose last label is
 * numeric must parse as IPv4 or the host fails. These checks come after decoding, so an escaped
 * separator or digit is judged as the character it stands for.
 */
#include "framework/url/host_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "framework/url/idna.h"
#include "framework/url/percent_encoding.h"

namespace hostkit::url {
namespace {

enum : unsigned char { FORBIDDEN_HOST = 1, FORBIDDEN_DOMAIN = 2 };

// Host and domain code points that a host may not contain, looked up per byte.
constexpr std::array<unsigned char, 256> build_forbidden_table() {
  std::array<unsigned char, 256> table{};
  // The explicit length is needed because the list starts with a NUL, at which a view of the bare
  // literal would end.
  for (char c : std::string_view{"\0\t\n\r #/:<>?@[\\]^|", 18}) {
    table[static_cast<unsigned char>(c)] = FORBIDDEN_HOST | FORBIDDEN_DOMAIN;
  }
  // The remaining controls, "%" and DEL are barred from domains only; an opaque host may contain
  // them.
  for (int c = 0; c <= 0x1F; ++c)
    table[c] |= FORBIDDEN_DOMAIN;
  table['%'] |= FORBIDDEN_DOMAIN;
  table[0x7F] |= FORBIDDEN_DOMAIN;
  return table;
}

constexpr std::array<unsigned char, 256> FORBIDDEN = build_forbidden_table();

bool is_forbidden_host_code_point(char c) {
  return (FORBIDDEN[static_cast<unsigned char>(c)] & FORBIDDEN_HOST) != 0;
}

bool is_forbidden_domain_code_point(char c) {
  return (FORBIDDEN[static_cast<unsigned char>(c)] & FORBIDDEN_DOMAIN) != 0;
}

UrlError error(const char* text) {
  return UrlError{text};
}

// Gives -1 for anything that is not a digit of the radix, so 8 fails in octal.
int digit_in_radix(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

// Values past 2^32 are clamped: callers only compare them against 2^32 or smaller limits.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // The prefix picks the radix: 0x10 is 16, 010 is 8 and 08 is refused. A lone 0 stays decimal,
  // and a bare 0x leaves no digits and counts as 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = digit_in_radix(c, radix);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Clamping at each digit keeps the product within 64 bits however long the input is.
    if (value > (1ull << 33)) value = 1ull << 33;
  }
  return value;
}

// Accepts one to four parts, the last of which fills all remaining bytes: 192.168.257 puts 257 in
// the low two bytes and gives 192.168.1.1.
std::expected<std::string, UrlError> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return std::unexpected(error("invalid IPv4 address"));
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::unexpected(error("invalid IPv4 address"));
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::unexpected(error("invalid IPv4 address"));
  }
  // The limit shrinks as parts are added: 2^32 for one part, 2^24 for two, 2^16 for three and 256
  // for four.
  if (numbers[count - 1] >= (1ull << (8 * (5 - count)))) {
    return std::unexpected(error("invalid IPv4 address"));
  }
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i)
    address += numbers[i] << (8 * (3 - i));
  char text[16];
  std::size_t length = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) text[length++] = '.';
    const auto octet = static_cast<unsigned>((address >> shift) & 0xFF);
    if (octet >= 100) text[length++] = static_cast<char>('0' + octet / 100);
    if (octet >= 10) text[length++] = static_cast<char>('0' + octet / 10 % 10);
    text[length++] = static_cast<char>('0' + octet % 10);
  }
  return std::string(text, length);
}

// Takes the text between the brackets. Pieces are stored from the front as they are read, compress
// remembers where "::" stood, and the pieces after it move to the back before the address is
// written in its short form.
std::expected<std::string, UrlError> parse_ipv6(std::string_view input) {
  const auto fail = [] { return std::unexpected(error("invalid IPv6 address")); };
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail();
    p += 2;
    // The "::" uses up one zero piece itself, and compress is the index just after it.
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return fail();
    if (at(p) == ':') {
      if (compress != -1) return fail();
      ++p;
      compress = ++piece_index;
      continue;
    }
    int value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && digit_in_radix(static_cast<char>(at(p)), 16) >= 0) {
      value = value * 16 + digit_in_radix(static_cast<char>(at(p)), 16);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail();
      // The digits read as hex turn out to be the first decimal octet, so they are read again.
      // Four octets fill two pieces, hence no start after index 6.
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return fail();
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail();
          }
        }
        if (at(p) < '0' || at(p) > '9') return fail();
        while (at(p) >= '0' && at(p) <= '9') {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // Refuses a leading zero, as in 01.
            return fail();
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail();
          ++p;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon needs a piece or another colon after it, so "1:" fails.
      if (at(p) == -1) return fail();
    } else if (at(p) != -1) {
      return fail();
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Swaps from the last piece down: in 1::2:3 the 2 and 3 are stored at indexes 2 and 3 and move
    // to 6 and 7, leaving zeros in the gap.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail();
  }

  // Serialise, compressing the first longest run of two or more zero pieces.
  int best_start = -1;
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // The piece before has already written one colon, so a run further in adds just the second;
      // at index 0 both are missing.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    const std::uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int nibble = (piece >> shift) & 0xF;
      // Drops leading zeros but keeps the last nibble, so a zero piece prints as 0.
      if (nibble == 0 && !started && shift != 0) continue;
      started = true;
      out.push_back(HEX[nibble]);
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

std::expected<std::string, UrlError> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return std::unexpected(error("invalid host character"));
  }
  std::string out;
  out.reserve(input.size());
  append_percent_encoded(out, input, EncodeSet::c0_control);
  return out;
}

}  // namespace

bool is_plain_dotted_decimal(std::string_view input) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    unsigned value = 0;
    while (i < input.size() && i - start < 3 && input[i] >= '0' && input[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(input[i] - '0');
      ++i;
    }
    const std::size_t length = i - start;
    if (length == 0 || value > 255 || (length > 1 && input[start] == '0')) return false;
    ++parts;
    if (i == input.size()) return parts == 4;
    if (input[i] != '.' || parts == 4) return false;
    ++i;
  }
}

bool ends_in_a_number(std::string_view domain) {
  if (domain.empty()) return false;
  if (domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  // Digits count even when they form no valid number: a.09 ends in a number, so parse_host sends
  // it to parse_ipv4, where it fails, instead of accepting it as a name.
  if (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, UrlError> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) {
      return std::unexpected(error("invalid IPv6 address"));
    }
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Comes after the brackets, so IPv6 works for both kinds of host, and before the empty check, so
  // an empty opaque host is accepted.
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return std::unexpected(error("empty host"));
  if (is_plain_dotted_decimal(input)) return std::string(input);
  std::optional<std::string> ascii_domain;
  if (input.find('%') == std::string_view::npos) {
    ascii_domain = domain_to_ascii(input);
  } else {
    ascii_domain = domain_to_ascii(percent_decode(input));
  }
  if (!ascii_domain) return std::unexpected(error("invalid international domain name"));
  for (char c : *ascii_domain) {
    if (is_forbidden_domain_code_point(c)) {
      return std::unexpected(error("invalid domain character"));
    }
  }
  // Shorthand addresses are expanded here: 0x7f.1 becomes 127.0.0.1.
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  return std::move(*ascii_domain);
}

}  // namespace hostkit::url
