/*
 * Turns URL text into the fields of a UrlRecord, resolving it against an optional base, with a
 * state machine that writes straight into the record. The text is first trimmed and repaired, then
 * a loop hands the current byte to the handler of the current state, which may consume a whole
 * run, switch state or step the pointer back so the next state sees the same byte. Handlers share
 * the pointer, a scratch buffer and a few flags. With a state override, parsing starts at that
 * state and updates one part of an existing record. A failed parse keeps the fields already
 * written.
 */
#include "framework/url/url_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "framework/url/host_parser.h"
#include "framework/url/percent_encoding.h"

namespace hostkit::url {
namespace {

// Lies outside the 0 to 255 range that input bytes are read as, so a NUL byte in the text is not
// mistaken for the end.
constexpr int END = -1;

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
// Changes only A to Z, so the result does not depend on the locale.
char to_lower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

bool is_scheme_code_point(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

// Bytes that end a run in the authority, host and path states, one bit per state and kind
// of scheme, so that a run is scanned with one table look-up per byte.
enum : std::uint8_t {
  AUTHORITY_STOP = 1,
  AUTHORITY_STOP_SPECIAL = 2,
  HOST_STOP = 4,
  HOST_STOP_SPECIAL = 8,
  PATH_STOP = 16,
  PATH_STOP_SPECIAL = 32,
};

// Delimiters get both the plain and the special bit, while the backslash gets only the special
// one, because it acts as a slash only in special schemes. For example '/' stops the path scan
// under either mask, but '\\' only under PATH_STOP_SPECIAL.
constexpr std::array<std::uint8_t, 256> build_stop_table() {
  std::array<std::uint8_t, 256> table{};
  const auto mark = [&table](std::string_view bytes, std::uint8_t plain, std::uint8_t special) {
    for (char c : bytes)
      table[static_cast<unsigned char>(c)] |= plain | special;
    table['\\'] |= special;
  };
  mark("@/?#", AUTHORITY_STOP, AUTHORITY_STOP_SPECIAL);
  mark(":/?#[]", HOST_STOP, HOST_STOP_SPECIAL);
  mark("/?#", PATH_STOP, PATH_STOP_SPECIAL);
  return table;
}

constexpr std::array<std::uint8_t, 256> STOP = build_stop_table();

bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return to_lower(x) == to_lower(y);
         });
}

// Accepts the old "C|" form as well as "C:"; path() rewrites the bar to a colon when it closes the
// first segment of a file URL.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// The letter counts only when it stands alone or a delimiter follows: "C:/x" and "C|" match, "C:x"
// does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_file_scheme(std::string_view scheme) {
  return scheme == "file";
}

// Every dot segment starts with "." or "%"; most segments are ruled out by that alone.
bool may_be_dot_segment(std::string_view s) {
  return !s.empty() && s.size() <= 6 && (s[0] == '.' || s[0] == '%');
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || iequals(s, "%2e");
}

// Covers each mix of a literal and an encoded dot, in either letter case; the longest form,
// "%2e%2e", is why may_be_dot_segment() stops at six bytes.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

UrlError error(const char* text) {
  return UrlError{text};
}

// The first segment of a list path, without its leading "/".
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Removes the last segment together with its slash: "/a/b" becomes "/a" and "/a" becomes empty. An
// empty path stays empty. A file path made up of just a drive, such as "/C:", is kept, so ".."
// cannot climb above the drive.
void shorten_path(UrlRecord& url) {
  if (is_file_scheme(url.scheme) && !url.path.empty() &&
      url.path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(first_segment(url.path))) {
    return;
  }
  const std::size_t last = url.path.rfind('/');
  if (last != std::string::npos) url.path.resize(last);
}

// Bytes before `i` are not looked at, so the caller must already know that they are ASCII.
bool is_valid_utf8_from(std::string_view input, std::size_t i) {
  while (i < input.size()) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = base::decode_utf8(input, i);
    // The decoder returns U+FFFD for bad bytes, but the text may also hold a real U+FFFD.
    // Comparing the consumed bytes with its three-byte encoding tells the two apart.
    if (cp == base::REPLACEMENT_CHARACTER &&
        input.substr(start, i - start) != std::string_view("\xEF\xBF\xBD", 3)) {
      return false;
    }
  }
  return true;
}

// Index of the first byte that is non-ASCII, a tab or a newline; the size when there is none.
std::size_t first_byte_to_clean(std::string_view input) {
  constexpr std::uint64_t ONES = 0x0101010101010101ull;
  constexpr std::uint64_t HIGH = 0x8080808080808080ull;
  std::size_t i = 0;
  // Eight bytes at a time: a word with no byte of 0x80 or more and none below 0x0E holds none
  // of them. A flagged word is looked at byte by byte from there on.
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + i, sizeof word);
    // Subtracting 0x0E from a smaller byte borrows and sets its high bit, which `& ~word` keeps
    // only for bytes that had it clear: tab 0x09 is flagged, space 0x20 leaves 0x12 and is not.
    // Other controls such as 0x01 are flagged too, and the byte loop then passes over them.
    if (((word | ((word - ONES * 0x0E) & ~word)) & HIGH) != 0) break;
  }
  for (; i < input.size(); ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (b >= 0x80 || b == '\t' || b == '\n' || b == '\r') break;
  }
  return i;
}

// Input after trimming, tab and newline removal and UTF-8 repair; a view of the caller's
// text when nothing had to change, which one pass over plain ASCII finds out.
class CleanInput {
 public:
  // Trimming is asked for only when there is no state override, but tabs and newlines are removed
  // and UTF-8 is repaired in both cases. The caller's text must outlive this object, since the
  // view may point into it.
  CleanInput(std::string_view input, bool trim) {
    if (trim) {
      while (!input.empty() && is_c0_or_space(input.front()))
        input.remove_prefix(1);
      while (!input.empty() && is_c0_or_space(input.back()))
        input.remove_suffix(1);
    }
    const std::size_t i = first_byte_to_clean(input);
    if (i == input.size()) {
      view_ = input;
      return;
    }
    // Everything before `i` is known to be plain ASCII without tabs or newlines, so both checks
    // start there.
    const bool has_tab_or_newline =
        std::any_of(input.begin() + static_cast<std::ptrdiff_t>(i), input.end(), is_tab_or_newline);
    const bool valid = is_valid_utf8_from(input, i);
    if (!has_tab_or_newline && valid) {
      view_ = input;
      return;
    }
    std::string filtered;
    filtered.reserve(input.size());
    for (char c : input) {
      if (!is_tab_or_newline(c)) filtered.push_back(c);
    }
    // Decoding and encoding again replaces each malformed sequence with U+FFFD, so later stages
    // see well-formed UTF-8.
    if (!valid) {
      for (std::size_t j = 0; j < filtered.size();) {
        base::append_utf8(owned_, base::decode_utf8(filtered, j));
      }
    } else {
      owned_ = std::move(filtered);
    }
    // Set last, once owned_ has its final content. Copying or moving this object would leave view_
    // pointing at the old object's string.
    view_ = owned_;
  }
  std::string_view view() const { return view_; }

 private:
  std::string owned_;
  std::string_view view_;
};

// Holds the state of one run over one input. The input, the base and the record are borrowed and
// must outlive it.
class Parser {
 public:
  Parser(std::string_view input, const UrlRecord* base, UrlRecord& url,
         std::optional<ParseState> state_override)
      : input_(input),
        base_(base),
        url_(url),
        override_(state_override),
        state_(state_override.value_or(ParseState::scheme_start)) {
    // An override starts with a record that already has a scheme, so the flag has to be right
    // before the first state runs.
    scheme_changed();
  }

  std::expected<void, UrlError> run();

 private:
  enum class Step { next, done, fail };

  // Accepts an index before the start or past the end, which lets handlers peek one byte ahead
  // without a bounds check. The unsigned cast keeps bytes of 0x80 and more from turning negative
  // and colliding with END.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : END;
  }
  std::string_view remaining_from(std::ptrdiff_t i) const {
    return static_cast<std::size_t>(i) < input_.size() ? input_.substr(static_cast<std::size_t>(i))
                                                       : std::string_view{};
  }
  bool special() const { return special_; }
  // The special flag is read for nearly every character, so it is kept, not recomputed.
  void scheme_changed() { special_ = is_special_scheme(url_.scheme); }
  // Index one past the run of bytes from pointer_ that `plain` accepts.
  template <typename Predicate>
  std::size_t run_end(Predicate plain) const {
    // The scan starts one past the pointer, so the current byte is taken whether or not `plain`
    // accepts it. The caller has already decided that it belongs to the run, and each call makes
    // progress.
    std::size_t end = static_cast<std::size_t>(pointer_) + 1;
    while (end < input_.size() && plain(input_[end]))
      ++end;
    return end;
  }
  // Index one past the run of bytes from pointer_ that have none of the `stop` bits, the
  // special variant chosen for special schemes.
  std::size_t run_end_before(std::uint8_t stop, std::uint8_t stop_special) const {
    const std::uint8_t mask = special_ ? stop_special : stop;
    std::size_t end = static_cast<std::size_t>(pointer_) + 1;
    while (end < input_.size() && (STOP[static_cast<unsigned char>(input_[end])] & mask) == 0)
      ++end;
    return end;
  }
  // Appends the run from pointer_ to `end` with `set` and moves the pointer to its last byte.
  void append_run(std::string& out, std::size_t end, EncodeSet set) {
    const auto start = static_cast<std::size_t>(pointer_);
    append_percent_encoded(out, input_.substr(start, end - start), set);
    // Left on the last byte of the run because run() adds one after every step.
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  }
  Step fail(const char* text) {
    error_ = error(text);
    return Step::fail;
  }
  // Writes the slash that opens a segment and remembers where it is. Calls within an open segment
  // do nothing, so path() can call it for every run and again at the delimiter; in the second case
  // an empty segment still gets its slash, as in "/a//b".
  void start_segment() {
    if (in_segment_) return;
    segment_start_ = url_.path.size();
    url_.path.push_back('/');
    in_segment_ = true;
  }

  Step scheme_start(int c);
  Step scheme(int c);
  Step no_scheme(int c);
  Step relative(int c);
  Step relative_slash(int c);
  Step authority(int c);
  Step host(int c);
  Step port(int c);
  Step file(int c);
  Step file_slash(int c);
  Step file_host(int c);
  Step path_start(int c);
  Step path(int c);
  Step opaque_path(int c);

  std::string_view input_;
  const UrlRecord* base_;
  UrlRecord& url_;
  std::optional<ParseState> override_;
  ParseState state_;
  // Signed, because a handler may step back to -1 so that the loop's increment lands on index 0.
  std::ptrdiff_t pointer_ = 0;
  // Raw text collected by the scheme, authority, host, port and file host states. Each must leave
  // it empty before another state that collects text begins.
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  // True between start_segment() and the delimiter that ends the segment in path().
  bool in_segment_ = false;
  bool special_ = false;
  // Offset in url_.path of the slash that opens the current segment; its text begins one byte
  // later.
  std::size_t segment_start_ = 0;
  UrlError error_;
};

Parser::Step Parser::scheme_start(int c) {
  if (is_ascii_alpha(c)) {
    buffer_.push_back(to_lower(c));
    state_ = ParseState::scheme;
  } else if (!override_) {
    state_ = ParseState::no_scheme;
    // Stepping back cancels the loop's increment, so no_scheme() sees this same byte. Other
    // handlers use the same idiom to hand a byte, or END, to the next state.
    --pointer_;
  } else {
    return fail("invalid scheme");
  }
  return Step::next;
}

Parser::Step Parser::scheme(int c) {
  if (is_scheme_code_point(c)) {
    const std::size_t end = run_end([](char b) { return is_scheme_code_point(b); });
    for (auto i = static_cast<std::size_t>(pointer_); i < end; ++i)
      buffer_.push_back(to_lower(input_[i]));
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return Step::next;
  }
  if (c == ':') {
    if (override_) {
      // A scheme change that would cross between special and non-special ends quietly as success
      // and leaves the record as it was. The next two checks do the same for "file" with
      // credentials or a port, and for leaving "file" while the host is empty.
      if (special() != is_special_scheme(buffer_)) return Step::done;
      if ((url_.includes_credentials() || url_.port) && is_file_scheme(buffer_)) return Step::done;
      if (is_file_scheme(url_.scheme) && url_.host && url_.host->empty()) return Step::done;
    }
    url_.scheme = buffer_;
    scheme_changed();
    if (override_) {
      // The old port may be the default of the new scheme: port 443 kept from "http" is dropped
      // when the scheme becomes "https".
      if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
      return Step::done;
    }
    buffer_.clear();
    if (is_file_scheme(url_.scheme)) {
      state_ = ParseState::file;
    } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
      state_ = ParseState::special_relative_or_authority;
    } else if (special()) {
      state_ = ParseState::special_authority_slashes;
    } else if (at(pointer_ + 1) == '/') {
      state_ = ParseState::path_or_authority;
      // Skips the slash just peeked at, so the next state looks at the byte after it: a second
      // slash starts an authority, anything else a path.
      ++pointer_;
    } else {
      url_.path.clear();
      url_.opaque_path = true;
      state_ = ParseState::opaque_path;
    }
    return Step::next;
  }
  if (!override_) {
    buffer_.clear();
    state_ = ParseState::no_scheme;
    // What was read so far was not a scheme after all, as in "foo/bar", so the whole input is read
    // again from index 0 as a relative reference.
    pointer_ = -1;
    return Step::next;
  }
  return fail("invalid scheme");
}

Parser::Step Parser::no_scheme(int c) {
  // An opaque base path has no segments to resolve against, so only a reference that starts with
  // "#" can use such a base.
  if (base_ == nullptr || (base_->opaque_path && c != '#')) {
    return fail("relative URL without a base");
  }
  if (base_->opaque_path && c == '#') {
    url_.scheme = base_->scheme;
    scheme_changed();
    url_.path = base_->path;
    url_.opaque_path = true;
    url_.query = base_->query;
    url_.fragment.emplace();
    state_ = ParseState::fragment;
  } else if (!is_file_scheme(base_->scheme)) {
    state_ = ParseState::relative;
    --pointer_;
  } else {
    state_ = ParseState::file;
    --pointer_;
  }
  return Step::next;
}

Parser::Step Parser::relative(int c) {
  url_.scheme = base_->scheme;
  scheme_changed();
  if (c == '/' || (special() && c == '\\')) {
    state_ = ParseState::relative_slash;
    return Step::next;
  }
  // Everything is copied from the base first, and the branches below then replace what the
  // reference supplies. With empty input the base's path and query are kept whole.
  url_.username = base_->username;
  url_.password = base_->password;
  url_.host = base_->host;
  url_.port = base_->port;
  url_.path = base_->path;
  url_.query = base_->query;
  if (c == '?') {
    url_.query.emplace();
    state_ = ParseState::query;
  } else if (c == '#') {
    url_.fragment.emplace();
    state_ = ParseState::fragment;
  } else if (c != END) {
    url_.query.reset();
    // Drops the base's last segment before the new ones are added: "c" against "/a/b" gives
    // "/a/c".
    shorten_path(url_);
    state_ = ParseState::path;
    --pointer_;
  }
  return Step::next;
}

Parser::Step Parser::relative_slash(int c) {
  if (special() && (c == '/' || c == '\\')) {
    state_ = ParseState::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = ParseState::authority;
  } else {
    // A single slash keeps the base's authority but not its path, which is built anew from the
    // root.
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
    state_ = ParseState::path;
    --pointer_;
  }
  return Step::next;
}

// Reads ahead to find out whether the text is credentials or a host, which is known only at an "@"
// or at the end of the authority. In the latter case the pointer goes back and host() reads the
// same bytes again.
Parser::Step Parser::authority(int c) {
  if (c == '@') {
    // A further "@" shows that the previous one belonged to the credentials. It is put back
    // encoded: for "a@b@c" the username becomes "a" and then "a%40b".
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    std::size_t run = 0;
    // Runs one step past the end so that the last piece is flushed by the same code. Only the
    // first ":" splits username from password; later ones stay within the password.
    for (std::size_t i = 0; i <= buffer_.size(); ++i) {
      if (i < buffer_.size() && (buffer_[i] != ':' || password_token_seen_)) continue;
      std::string& target = password_token_seen_ ? url_.password : url_.username;
      append_percent_encoded(target, std::string_view(buffer_).substr(run, i - run),
                             EncodeSet::userinfo);
      if (i < buffer_.size()) password_token_seen_ = true;
      run = i + 1;
    }
    buffer_.clear();
  } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return fail("empty host");
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = ParseState::host;
  } else {
    const auto start = static_cast<std::size_t>(pointer_);
    const std::size_t end = run_end_before(AUTHORITY_STOP, AUTHORITY_STOP_SPECIAL);
    buffer_.append(input_.substr(start, end - start));
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  }
  return Step::next;
}

Parser::Step Parser::host(int c) {
  if (override_ && is_file_scheme(url_.scheme)) {
    --pointer_;
    state_ = ParseState::file_host;
    return Step::next;
  }
  // Colons within brackets belong to an IPv6 address and are collected below, so only one outside
  // them starts a port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return fail("empty host");
    if (override_ == ParseState::hostname) return fail("port in hostname");
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) {
      error_ = std::move(parsed.error());
      return Step::fail;
    }
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = ParseState::port;
    return Step::next;
  }
  if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    // The delimiter is handed on to path_start(), or END is seen again there.
    --pointer_;
    if (special() && buffer_.empty()) return fail("empty host");
    // Reached only for non-special schemes, where an empty host is otherwise accepted; credentials
    // or a port need a host to belong to.
    if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port)) {
      return fail("empty host");
    }
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) {
      error_ = std::move(parsed.error());
      return Step::fail;
    }
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = ParseState::path_start;
    return override_ ? Step::done : Step::next;
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  const auto start = static_cast<std::size_t>(pointer_);
  // The scan stops at each bracket and colon, so that inside_brackets_ is brought up to date
  // before the next colon is judged.
  const std::size_t end = run_end_before(HOST_STOP, HOST_STOP_SPECIAL);
  buffer_.append(input_.substr(start, end - start));
  pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  return Step::next;
}

Parser::Step Parser::port(int c) {
  if (is_ascii_digit(c)) {
    const auto start = static_cast<std::size_t>(pointer_);
    const std::size_t end = run_end([](char b) { return is_ascii_digit(b); });
    buffer_.append(input_.substr(start, end - start));
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return Step::next;
  }
  // With an override any non-digit ends the number, so "8080abc" sets port 8080; without one, a
  // stray character makes the parse fail.
  if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || override_) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char d : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(d - '0');
        // Checked after each digit, so the value is at most 65535 before the next multiplication
        // and cannot overflow 32 bits however many digits there are.
        if (value > 65535) return fail("invalid port number");
      }
      const auto port = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme) == port) {
        url_.port.reset();
      } else {
        url_.port = port;
      }
      buffer_.clear();
      if (override_) return Step::done;
    }
    if (override_) return fail("invalid port number");
    state_ = ParseState::path_start;
    --pointer_;
    return Step::next;
  }
  return fail("invalid port number");
}

Parser::Step Parser::file(int c) {
  url_.scheme = "file";
  scheme_changed();
  // File URLs have an empty host rather than none, unless the base or the text supplies one.
  url_.host.emplace();
  if (c == '/' || c == '\\') {
    state_ = ParseState::file_slash;
  } else if (base_ != nullptr && is_file_scheme(base_->scheme)) {
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query.emplace();
      state_ = ParseState::query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = ParseState::fragment;
    } else if (c != END) {
      url_.query.reset();
      // A reference that names its own drive must not be joined to the base's path, so that path
      // is dropped as a whole. Otherwise just the last segment goes.
      if (!starts_with_windows_drive_letter(remaining_from(pointer_))) {
        shorten_path(url_);
      } else {
        url_.path.clear();
      }
      state_ = ParseState::path;
      --pointer_;
    }
  } else {
    state_ = ParseState::path;
    --pointer_;
  }
  return Step::next;
}

Parser::Step Parser::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = ParseState::file_host;
    return Step::next;
  }
  if (base_ != nullptr && is_file_scheme(base_->scheme)) {
    url_.host = base_->host;
    if (!starts_with_windows_drive_letter(remaining_from(pointer_)) &&
        is_normalized_windows_drive_letter(first_segment(base_->path))) {
      url_.path += '/';
      url_.path += first_segment(base_->path);
    }
  }
  state_ = ParseState::path;
  --pointer_;
  return Step::next;
}

Parser::Step Parser::file_host(int c) {
  if (!(c == END || c == '/' || c == '\\' || c == '?' || c == '#')) {
    buffer_.push_back(static_cast<char>(c));
    return Step::next;
  }
  --pointer_;
  if (!override_ && is_windows_drive_letter(buffer_)) {
    // The drive letter becomes the first path segment.
    start_segment();
    url_.path += buffer_;
    buffer_.clear();
    state_ = ParseState::path;
    return Step::next;
  }
  if (buffer_.empty()) {
    url_.host.emplace();
    if (override_) return Step::done;
    state_ = ParseState::path_start;
    return Step::next;
  }
  auto parsed = parse_host(buffer_, !special());
  if (!parsed) {
    error_ = std::move(parsed.error());
    return Step::fail;
  }
  // For file URLs "localhost" means this machine, which is stored as an empty host.
  if (*parsed == "localhost") parsed->clear();
  url_.host = std::move(*parsed);
  if (override_) return Step::done;
  buffer_.clear();
  state_ = ParseState::path_start;
  return Step::next;
}

Parser::Step Parser::path_start(int c) {
  // A special URL goes through path() even at the end of the input, which gives it at least "/". A
  // non-special one may keep an empty path.
  if (special()) {
    state_ = ParseState::path;
    // A leading slash is consumed here because start_segment() writes its own; leaving it would
    // add an empty segment.
    if (c != '/' && c != '\\') --pointer_;
  } else if (!override_ && c == '?') {
    url_.query.emplace();
    state_ = ParseState::query;
  } else if (!override_ && c == '#') {
    url_.fragment.emplace();
    state_ = ParseState::fragment;
  } else if (c != END) {
    state_ = ParseState::path;
    if (c != '/') --pointer_;
  } else if (override_ && !url_.host) {
    url_.path.push_back('/');
  }
  return Step::next;
}

// Appends encoded text directly to url_.path and settles dot segments when a segment ends, by
// cutting back to segment_start_. With an override "?" and "#" are ordinary path text.
Parser::Step Parser::path(int c) {
  const bool slash = c == '/' || (special() && c == '\\');
  if (!(c == END || slash || (!override_ && (c == '?' || c == '#')))) {
    start_segment();
    append_run(url_.path, run_end_before(PATH_STOP, PATH_STOP_SPECIAL), EncodeSet::path);
    return Step::next;
  }
  start_segment();
  in_segment_ = false;
  const std::string_view segment = std::string_view(url_.path).substr(segment_start_ + 1);
  const bool dot_candidate = may_be_dot_segment(segment);
  if (dot_candidate && is_double_dot_segment(segment)) {
    // Removes the ".." segment, then the one before it: "/a/b/.." is cut to "/a/b" and then to
    // "/a".
    url_.path.resize(segment_start_);
    shorten_path(url_);
    // When no further segment follows, the path must still end in a slash, so "/a/b/.." gives
    // "/a/". After a slash the next start_segment() writes it.
    if (!slash) url_.path.push_back('/');
  } else if (dot_candidate && is_single_dot_segment(segment)) {
    url_.path.resize(segment_start_);
    if (!slash) url_.path.push_back('/');
  } else if (is_file_scheme(url_.scheme) && segment_start_ == 0 &&
             is_windows_drive_letter(segment)) {
    // The path is exactly slash, letter and separator here, so index 2 is the separator: "/C|"
    // becomes "/C:".
    url_.path[2] = ':';
  }
  if (c == '?') {
    url_.query.emplace();
    state_ = ParseState::query;
  } else if (c == '#') {
    url_.fragment.emplace();
    state_ = ParseState::fragment;
  }
  return Step::next;
}

Parser::Step Parser::opaque_path(int c) {
  if (c == '?') {
    url_.query.emplace();
    state_ = ParseState::query;
  } else if (c == '#') {
    url_.fragment.emplace();
    state_ = ParseState::fragment;
  } else if (c == ' ') {
    // Only the space right before "?" or "#" is encoded, so that it cannot end up as a trailing
    // space of the path if the query and fragment are removed later.
    const int next = at(pointer_ + 1);
    url_.path += next == '?' || next == '#' ? "%20" : " ";
  } else if (c != END) {
    append_run(url_.path, run_end([](char b) { return b != '?' && b != '#' && b != ' '; }),
               EncodeSet::c0_control);
  }
  return Step::next;
}

// Each state also gets to see END, since the loop stops only after a step that leaves the pointer
// at or past the end. A handler that steps back at END therefore makes the loop go round once more
// in the new state.
std::expected<void, UrlError> Parser::run() {
  for (;; ++pointer_) {
    const int c = at(pointer_);
    Step step = Step::next;
    switch (state_) {
      case ParseState::scheme_start:
        step = scheme_start(c);
        break;
      case ParseState::scheme:
        step = scheme(c);
        break;
      case ParseState::no_scheme:
        step = no_scheme(c);
        break;
      case ParseState::special_relative_or_authority:
        if (c == '/' && at(pointer_ + 1) == '/') {
          state_ = ParseState::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = ParseState::relative;
          --pointer_;
        }
        break;
      case ParseState::path_or_authority:
        if (c == '/') {
          state_ = ParseState::authority;
        } else {
          state_ = ParseState::path;
          --pointer_;
        }
        break;
      case ParseState::relative:
        step = relative(c);
        break;
      case ParseState::relative_slash:
        step = relative_slash(c);
        break;
      case ParseState::special_authority_slashes:
        state_ = ParseState::special_authority_ignore_slashes;
        if (c == '/' && at(pointer_ + 1) == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;
      case ParseState::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state_ = ParseState::authority;
          --pointer_;
        }
        break;
      case ParseState::authority:
        step = authority(c);
        break;
      case ParseState::host:
      case ParseState::hostname:
        step = host(c);
        break;
      case ParseState::port:
        step = port(c);
        break;
      case ParseState::file:
        step = file(c);
        break;
      case ParseState::file_slash:
        step = file_slash(c);
        break;
      case ParseState::file_host:
        step = file_host(c);
        break;
      case ParseState::path_start:
        step = path_start(c);
        break;
      case ParseState::path:
        step = path(c);
        break;
      case ParseState::opaque_path:
        step = opaque_path(c);
        break;
      case ParseState::query:
        if ((!override_ && c == '#') || c == END) {
          if (c == '#') {
            url_.fragment.emplace();
            state_ = ParseState::fragment;
          }
        } else {
          // Without an override the query runs to the next "#", else to the end.
          const std::size_t hash = override_
                                       ? std::string_view::npos
                                       : input_.find('#', static_cast<std::size_t>(pointer_) + 1);
          // The query must already hold a value here, which the states that lead to this one see
          // to with emplace(). A caller that starts at the query state has to do it itself, and
          // likewise for the fragment.
          append_run(*url_.query, hash == std::string_view::npos ? input_.size() : hash,
                     special() ? EncodeSet::special_query : EncodeSet::query);
        }
        break;
      case ParseState::fragment:
        if (c != END) append_run(*url_.fragment, input_.size(), EncodeSet::fragment);
        break;
    }
    if (step == Step::done) return {};
    if (step == Step::fail) return std::unexpected(std::move(error_));
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
  }
  return {};
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// No value means the scheme has no default, "file" included, so a port given for it is stored as
// written.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::expected<void, UrlError> basic_parse(std::string_view input, const UrlRecord* base,
                                          UrlRecord& url,
                                          std::optional<ParseState> state_override) {
  // Must stay alive until run() returns, as the parser works on a view into it.
  const CleanInput clean(input, !state_override.has_value());
  Parser parser(clean.view(), base, url, state_override);
  return parser.run();
}

void strip_trailing_spaces_from_opaque_path(UrlRecord& url) {
  // Trailing spaces matter only when the path is the last part of the URL; a query or fragment
  // after it keeps them from being trimmed when the text is parsed again.
  if (!url.opaque_path || url.fragment || url.query) return;
  while (!url.path.empty() && url.path.back() == ' ')
    url.path.pop_back();
}

}  // namespace hostkit::url
