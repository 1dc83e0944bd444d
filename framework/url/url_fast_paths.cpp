// Short cuts for the inputs the program meets most: absolute URLs and relative references
// that are already in their serialised form. Each scan only accepts input for which the full
// parser would produce exactly the text the short cut builds; anything else (upper case,
// credentials, IPv6, encoding, dot segments it does not resolve, backslashes, non-ASCII)
// makes it give up, and the full parser runs instead.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "framework/url/host_parser.h"
#include "framework/url/url.h"
#include "framework/url/url_record.h"

namespace hostkit::url {
namespace {

enum : std::uint8_t {
  SCHEME = 1,          // a-z 0-9 + - .
  SPECIAL_HOST = 2,    // what a special host keeps as it is: a-z 0-9 - . _
  OPAQUE_HOST = 4,     // what an opaque host keeps as it is
  PATH = 8,            // not encoded in a path and not ending it
  SPECIAL_QUERY = 16,  // not encoded in a special URL's query and not ending it
  QUERY = 32,          // the same for other URLs
  FRAGMENT = 64,       // not encoded in a fragment
};

constexpr std::array<std::uint8_t, 256> build_classes() {
  std::array<std::uint8_t, 256> table{};
  // Only printable ASCII: spaces, controls and non-ASCII bytes always need the full parser.
  for (int c = 0x21; c <= 0x7E; ++c) {
    table[c] = PATH | SPECIAL_QUERY | QUERY | FRAGMENT;
  }
  const auto clear = [&table](std::string_view bytes, std::uint8_t bits) {
    for (char c : bytes)
      table[static_cast<unsigned char>(c)] &= static_cast<std::uint8_t>(~bits);
  };
  clear("\"<>`{}^?#/\\", PATH);  // "/" separates segments; a backslash does in special URLs
  clear("\"<>#'\\", SPECIAL_QUERY);
  clear("\"<>#\\", QUERY);
  clear("\"<>`\\", FRAGMENT);
  for (int c = 'a'; c <= 'z'; ++c)
    table[c] |= SCHEME | SPECIAL_HOST | OPAQUE_HOST;
  for (int c = 'A'; c <= 'Z'; ++c)
    table[c] |= OPAQUE_HOST;
  for (int c = '0'; c <= '9'; ++c)
    table[c] |= SCHEME | SPECIAL_HOST | OPAQUE_HOST;
  for (char c : std::string_view("+-."))
    table[static_cast<unsigned char>(c)] |= SCHEME;
  for (char c : std::string_view("-._"))
    table[static_cast<unsigned char>(c)] |= SPECIAL_HOST;
  for (char c : std::string_view("-._~!$&'()*+,;="))
    table[static_cast<unsigned char>(c)] |= OPAQUE_HOST;
  return table;
}

constexpr std::array<std::uint8_t, 256> CLASS = build_classes();

// Index of the first byte from `i` on that lacks `bit` (one class bit), four bytes a step
// while they last.
std::size_t scan(std::string_view s, std::size_t i, std::uint8_t bit) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  while (i + 4 <= n && (CLASS[p[i]] & CLASS[p[i + 1]] & CLASS[p[i + 2]] & CLASS[p[i + 3]] & bit)) {
    i += 4;
  }
  while (i < n && (CLASS[p[i]] & bit))
    ++i;
  return i;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) {
  return s == "." || iequals_ascii(s, "%2e");
}

bool is_double_dot(std::string_view s) {
  return s == ".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") ||
         iequals_ascii(s, "%2e%2e");
}

// A decimal number without leading zeros, at most `max`.
std::optional<std::uint32_t> canonical_decimal(std::string_view s, std::uint32_t max) {
  if (s.empty() || s.size() > 5 || (s[0] == '0' && s.size() > 1)) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// A special host the host parser keeps as it is: lower-case ASCII labels, no "xn--" label
// (those are checked as punycode), and no numeric last label unless the whole host is an
// IPv4 address in its serialised form.
bool is_plain_special_host(std::string_view host) {
  if (host.empty() || scan(host, 0, SPECIAL_HOST) != host.size()) return false;
  if (host.size() >= 4 && host.substr(0, 4) == "xn--") return false;
  if (host.find(".xn--") != std::string_view::npos) return false;
  return !ends_in_a_number(host) || is_plain_dotted_decimal(host);
}

// Checks the segments of a path that starts with "/" for dot segments, which the parser
// resolves and which therefore change the text.
bool has_dot_segment(std::string_view path) {
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t start = i + 1;
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && (segment[0] == '.' || segment[0] == '%') && segment.size() <= 6 &&
        (is_single_dot(segment) || is_double_dot(segment))) {
      return true;
    }
    i = end;
  }
  return false;
}

struct Tail {
  std::size_t query_mark = std::string_view::npos;     // the "?" or npos
  std::size_t fragment_mark = std::string_view::npos;  // the "#" or npos
};

// Scans the query and fragment from `i`, which is at "?", "#" or the end. Gives up on any
// byte the parser would encode.
std::optional<Tail> scan_tail(std::string_view s, std::size_t i, bool special) {
  Tail tail;
  if (i < s.size() && s[i] == '?') {
    tail.query_mark = i;
    i = scan(s, i + 1, special ? SPECIAL_QUERY : QUERY);
  }
  if (i < s.size() && s[i] == '#') {
    tail.fragment_mark = i;
    i = scan(s, i + 1, FRAGMENT);
  }
  if (i != s.size()) return std::nullopt;
  return tail;
}

struct Scheme {
  bool special = false;
  std::optional<std::uint16_t> default_port;
};

std::optional<Scheme> classify_scheme(std::string_view scheme) {
  if (scheme == "file") return std::nullopt;  // drive letters and hosts follow other rules
  if (!is_special_scheme(scheme)) return Scheme{};
  return Scheme{true, default_port(scheme)};
}

}  // namespace

std::optional<Url> Url::parse_plain_absolute(std::string_view input) {
  if (input.empty() || input[0] < 'a' || input[0] > 'z') return std::nullopt;
  const std::size_t colon = scan(input, 0, SCHEME);
  if (input.size() - colon < 3 || input.compare(colon, 3, "://") != 0) return std::nullopt;
  const std::optional<Scheme> scheme = classify_scheme(input.substr(0, colon));
  if (!scheme) return std::nullopt;

  const std::size_t host_start = colon + 3;
  const std::size_t host_end =
      scan(input, host_start, scheme->special ? SPECIAL_HOST : OPAQUE_HOST);
  const std::string_view host = input.substr(host_start, host_end - host_start);
  if (scheme->special ? !is_plain_special_host(host) : host.empty()) return std::nullopt;

  std::size_t i = host_end;
  std::optional<std::uint16_t> port;
  if (i < input.size() && input[i] == ':') {
    std::size_t end = i + 1;
    while (end < input.size() && is_digit(input[end]))
      ++end;
    const auto value = canonical_decimal(input.substr(i + 1, end - i - 1), 65535);
    if (!value || *value == scheme->default_port) return std::nullopt;
    port = static_cast<std::uint16_t>(*value);
    i = end;
  }
  const std::size_t path_start = i;
  if (i < input.size() && input[i] == '/') {
    do {
      i = scan(input, i + 1, PATH);
    } while (i < input.size() && input[i] == '/');
  }
  if (i < input.size() && input[i] != '?' && input[i] != '#') return std::nullopt;
  const std::string_view path = input.substr(path_start, i - path_start);
  if (has_dot_segment(path)) return std::nullopt;
  const std::optional<Tail> tail = scan_tail(input, i, scheme->special);
  if (!tail) return std::nullopt;

  // A special URL's empty path serialises as "/".
  const bool add_root = scheme->special && path.empty();
  Url url;
  const std::size_t size = input.size() + (add_root ? 1 : 0);
  url.href_.resize_and_overwrite(size, [&](char* out, std::size_t) {
    std::memcpy(out, input.data(), path_start);
    if (add_root) out[path_start] = '/';
    std::memcpy(out + size - (input.size() - path_start), input.data() + path_start,
                input.size() - path_start);
    return size;
  });
  const auto at = [add_root, path_start](std::size_t offset) {
    return static_cast<std::uint32_t>(offset + (add_root && offset >= path_start ? 1 : 0));
  };
  url.scheme_end_ = static_cast<std::uint32_t>(colon);
  url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ =
      static_cast<std::uint32_t>(host_start);
  url.host_start_ = static_cast<std::uint32_t>(host_start);
  url.host_end_ = static_cast<std::uint32_t>(host_end);
  url.port_ = port;
  url.has_host_ = true;
  url.path_start_ = static_cast<std::uint32_t>(path_start);
  url.path_end_ = at(i);
  url.set_tail_offsets(
      tail->query_mark == std::string_view::npos ? std::string_view::npos : at(tail->query_mark),
      tail->fragment_mark == std::string_view::npos ? std::string_view::npos
                                                    : at(tail->fragment_mark));
  return url;
}

std::optional<Url> Url::resolve_plain_relative(std::string_view input, const Url& base) {
  if (!base.has_host_ || base.opaque_path_ || !base.is_special() || base.scheme() == "file") {
    return std::nullopt;
  }
  const std::string_view base_path = base.path();
  if (base_path.empty() || base_path[0] != '/') return std::nullopt;
  if (input.empty() || input[0] == '?' || input[0] == '#') return std::nullopt;
  // A ":" before the path's first "/" may end a scheme; such input is left to the parser.
  std::size_t first_stop = 0;
  while (first_stop < input.size() && input[first_stop] != '/' && input[first_stop] != '?' &&
         input[first_stop] != '#') {
    if (input[first_stop] == ':') return std::nullopt;
    ++first_stop;
  }
  const bool absolute_path = input[0] == '/';
  if (absolute_path && input.size() > 1 && (input[1] == '/' || input[1] == '\\')) {
    return std::nullopt;
  }

  std::size_t i = absolute_path ? 1 : 0;
  std::size_t segments_end = i;
  while (true) {
    segments_end = scan(input, segments_end, PATH);
    if (segments_end < input.size() && input[segments_end] == '/') {
      ++segments_end;
      continue;
    }
    break;
  }
  if (segments_end < input.size() && input[segments_end] != '?' && input[segments_end] != '#') {
    return std::nullopt;
  }
  const std::optional<Tail> tail = scan_tail(input, segments_end, true);
  if (!tail) return std::nullopt;

  Url url;
  const std::size_t prefix = base.path_start_;
  url.href_.reserve(prefix + base_path.size() + input.size() + 1);
  url.href_.assign(base.href_, 0, prefix);
  if (!absolute_path) {
    // The base path without its last segment.
    url.href_.append(base_path.substr(0, base_path.rfind('/')));
  }
  // Each segment is appended or resolved as the path state does it.
  while (i <= segments_end) {
    std::size_t end = input.find('/', i);
    if (end == std::string_view::npos || end > segments_end) end = segments_end;
    const std::string_view segment = input.substr(i, end - i);
    const bool last = end == segments_end;
    if (is_double_dot(segment)) {
      const std::size_t slash = url.href_.rfind('/');
      if (slash != std::string::npos && slash >= prefix) url.href_.resize(slash);
      if (last) url.href_.push_back('/');
    } else if (is_single_dot(segment)) {
      if (last) url.href_.push_back('/');
    } else {
      url.href_.push_back('/');
      url.href_.append(segment);
    }
    if (last) break;
    i = end + 1;
  }
  const std::size_t path_end = url.href_.size();
  url.href_.append(input.substr(segments_end));

  url.scheme_end_ = base.scheme_end_;
  url.username_start_ = base.username_start_;
  url.username_end_ = base.username_end_;
  url.password_start_ = base.password_start_;
  url.password_end_ = base.password_end_;
  url.host_start_ = base.host_start_;
  url.host_end_ = base.host_end_;
  url.port_ = base.port_;
  url.has_host_ = true;
  url.path_start_ = static_cast<std::uint32_t>(prefix);
  url.path_end_ = static_cast<std::uint32_t>(path_end);
  const auto shift = [path_end, segments_end](std::size_t mark) {
    return mark == std::string_view::npos ? mark : mark - segments_end + path_end;
  };
  url.set_tail_offsets(shift(tail->query_mark), shift(tail->fragment_mark));
  return url;
}

void Url::set_tail_offsets(std::size_t query_mark, std::size_t fragment_mark) {
  const auto size = static_cast<std::uint32_t>(href_.size());
  const std::uint32_t after_path = path_end_;
  has_fragment_ = fragment_mark != std::string_view::npos;
  const std::uint32_t query_end = has_fragment_ ? static_cast<std::uint32_t>(fragment_mark) : size;
  has_query_ = query_mark != std::string_view::npos;
  query_start_ = has_query_ ? static_cast<std::uint32_t>(query_mark + 1) : after_path;
  query_end_ = has_query_ ? query_end : after_path;
  fragment_start_ = has_fragment_ ? static_cast<std::uint32_t>(fragment_mark + 1) : size;
}

}  // namespace hostkit::url
