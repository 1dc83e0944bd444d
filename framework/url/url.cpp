/*
 * Turns a parsed record into a single href string with component offsets, and back again. Parsing
 * tries the short cuts first and runs the full parser only when they give up. Most setters unpack
 * the href into a record, change it directly or restart the parser in the state for that
 * component, then rebuild the whole URL, because one changed length moves the later offsets. The
 * thread-local records that parses share must be read out before the next parse on that thread.
 */
#include "framework/url/url.h"

#include <cstring>

#include "framework/url/percent_encoding.h"
#include "framework/url/url_parser.h"
#include "framework/url/url_record.h"

namespace hostkit::url {
namespace {

// Fills the digits from the right; the five places fit 65535, and the do-while makes port 0 come
// out as "0".
void append_port(std::string& out, std::uint16_t port) {
  char digits[5];
  std::size_t n = sizeof digits;
  do {
    digits[--n] = static_cast<char>('0' + port % 10);
    port = static_cast<std::uint16_t>(port / 10);
  } while (port != 0);
  out.append(digits + n, sizeof digits - n);
}

// Reused between parses on one thread so that a parse allocates only the href it returns.
UrlRecord& scratch_record() {
  thread_local UrlRecord record;
  record.clear();
  return record;
}

// The base's record, reused like the parse's own one.
UrlRecord& scratch_base_record() {
  // Not cleared here because to_record() clears it before filling it. It has to be separate from
  // scratch_record(), as the parser reads the base while it writes the result.
  thread_local UrlRecord record;
  return record;
}

}  // namespace

std::expected<Url, UrlError> Url::parse(std::string_view input, const Url* base) {
  // Input accepted here carries its own scheme and host, so the base cannot affect it and need not
  // be looked at yet.
  if (auto plain = parse_plain_absolute(input)) return std::move(*plain);
  if (base != nullptr) {
    if (auto plain = resolve_plain_relative(input, *base)) return std::move(*plain);
  }
  UrlRecord* base_record = nullptr;
  if (base != nullptr) {
    base_record = &scratch_base_record();
    base->to_record(*base_record);
  }
  UrlRecord& record = scratch_record();
  if (auto parsed = basic_parse(input, base_record, record); !parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  return from_record(record);
}

namespace {

// Writes the href into a buffer sized once for the longest outcome; the offsets are read
// as it goes.
class HrefWriter {
 public:
  // `capacity` must be an upper bound, since put() does no bounds check. The cursor points into
  // the string's buffer, so nothing else may resize the string before finish() cuts it to the
  // length written.
  HrefWriter(std::string& out, std::size_t capacity) : out_(out) {
    out_.resize(capacity);
    begin_ = out_.data();
    cursor_ = begin_;
  }
  void put(char c) { *cursor_++ = c; }
  void put(std::string_view text) {
    // An empty view may hold a null pointer, which memcpy does not accept even for zero bytes.
    if (text.empty()) return;
    std::memcpy(cursor_, text.data(), text.size());
    cursor_ += text.size();
  }
  void put_port(std::uint16_t port) {
    char digits[5];
    std::size_t n = sizeof digits;
    do {
      digits[--n] = static_cast<char>('0' + port % 10);
      port = static_cast<std::uint16_t>(port / 10);
    } while (port != 0);
    put(std::string_view(digits + n, sizeof digits - n));
  }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(cursor_ - begin_); }
  void finish() { out_.resize(offset()); }

 private:
  std::string& out_;
  char* begin_ = nullptr;
  char* cursor_ = nullptr;
};

}  // namespace

Url Url::from_record(const UrlRecord& r) {
  Url url;
  // scheme ":" ["//" username ":" password "@" host ":" port | "/."] path "?" query "#" fragment
  std::size_t capacity = r.scheme.size() + 1 + r.path.size() + 2;
  // The 10 covers "//", the ":" before the password, "@", the ":" before the port and five port
  // digits. The 2 in the line above is for "/.".
  if (r.host) capacity += 10 + r.username.size() + r.password.size() + r.host->size();
  if (r.query) capacity += 1 + r.query->size();
  if (r.fragment) capacity += 1 + r.fragment->size();
  HrefWriter out(url.href_, capacity);

  out.put(r.scheme);
  url.scheme_end_ = out.offset();
  out.put(':');
  url.has_host_ = r.host.has_value();
  if (r.host) {
    out.put("//");
    url.username_start_ = url.username_end_ = out.offset();
    if (r.includes_credentials()) {
      out.put(r.username);
      url.username_end_ = out.offset();
      if (!r.password.empty()) {
        out.put(':');
        url.password_start_ = out.offset();
        out.put(r.password);
        url.password_end_ = out.offset();
      } else {
        // With a username alone no ":" is written, and both password offsets meet before the "@",
        // so password() is empty.
        url.password_start_ = url.password_end_ = out.offset();
      }
      out.put('@');
    } else {
      url.password_start_ = url.password_end_ = out.offset();
    }
    url.host_start_ = out.offset();
    out.put(*r.host);
    url.host_end_ = out.offset();
    if (r.port) {
      out.put(':');
      out.put_port(*r.port);
    }
  } else {
    url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ =
        url.host_start_ = url.host_end_ = out.offset();
    // "/." keeps a path that starts with an empty segment from reading as an authority.
    if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/') {
      // path_start_ is taken after these two characters, so path() and to_record() leave them out.
      // A path "//a" under scheme "web" is written as "web:/.//a", yet path() still gives "//a".
      out.put("/.");
    }
  }
  url.port_ = r.port;
  url.opaque_path_ = r.opaque_path;
  url.path_start_ = out.offset();
  out.put(r.path);
  url.path_end_ = out.offset();
  // The flag tells an empty query from none: "?" with nothing after it also has equal offsets. The
  // fragment works the same way.
  url.has_query_ = r.query.has_value();
  if (r.query) {
    out.put('?');
    url.query_start_ = out.offset();
    out.put(*r.query);
  } else {
    url.query_start_ = out.offset();
  }
  url.query_end_ = out.offset();
  url.has_fragment_ = r.fragment.has_value();
  if (r.fragment) {
    out.put('#');
    url.fragment_start_ = out.offset();
    out.put(*r.fragment);
  } else {
    url.fragment_start_ = out.offset();
  }
  out.finish();
  return url;
}

void Url::to_record(UrlRecord& r) const {
  // Needed because a reused record may still hold a host, query or fragment, and those are only
  // set below when this URL has them.
  r.clear();
  r.scheme = scheme();
  r.username = username();
  r.password = password();
  if (has_host_) r.host.emplace().assign(host());
  r.port = port_;
  r.path = path();
  r.opaque_path = opaque_path_;
  if (has_query_) r.query.emplace().assign(*query());
  if (has_fragment_) r.fragment.emplace().assign(*fragment());
}

std::optional<std::uint16_t> Url::port_or_known_default() const {
  return port_ ? port_ : default_port(scheme());
}

std::optional<std::string_view> Url::query() const {
  if (!has_query_) return std::nullopt;
  return slice(query_start_, query_end_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  // The fragment comes last in the href, so it needs no end offset.
  return slice(fragment_start_, static_cast<std::uint32_t>(href_.size()));
}

bool Url::is_special() const {
  return is_special_scheme(scheme());
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    auto inner = Url::parse(path());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (s == "file" || !is_special()) return "null";
  std::string out;
  // The href up to the path holds the same parts plus credentials, so this length is enough.
  out.reserve(path_start_);
  out += s;
  out += "://";
  out += host();
  if (port_) {
    out.push_back(':');
    append_port(out, *port_);
  }
  return out;
}

// The value is parsed into a separate object, so a failure leaves this URL unchanged and `value`
// may even be a view of its own href.
std::expected<void, UrlError> Url::set_href(std::string_view value) {
  auto parsed = Url::parse(value);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  *this = std::move(*parsed);
  return {};
}

void Url::set_protocol(std::string_view value) {
  UrlRecord r;
  to_record(r);
  std::string input(value);
  // The parser recognises a scheme by the colon that ends it, so callers can pass "https" without
  // one.
  input.push_back(':');
  (void)basic_parse(input, nullptr, r, ParseState::scheme_start);
  assign(r);
}

void Url::set_username(std::string_view value) {
  UrlRecord r;
  to_record(r);
  if (r.cannot_have_credentials_or_port()) return;
  r.username.clear();
  // The set escapes ":", "/" and "@", so the value cannot spill into the password or host: "a:b"
  // becomes "a%3Ab". "%" is kept, so a value that is already escaped is not escaped twice.
  append_percent_encoded(r.username, value, EncodeSet::userinfo);
  assign(r);
}

void Url::set_password(std::string_view value) {
  UrlRecord r;
  to_record(r);
  if (r.cannot_have_credentials_or_port()) return;
  r.password.clear();
  append_percent_encoded(r.password, value, EncodeSet::userinfo);
  assign(r);
}

void Url::set_host(std::string_view value) {
  if (opaque_path_) return;
  UrlRecord r;
  to_record(r);
  (void)basic_parse(value, nullptr, r, ParseState::host);
  assign(r);
}

void Url::set_hostname(std::string_view value) {
  if (opaque_path_) return;
  UrlRecord r;
  to_record(r);
  (void)basic_parse(value, nullptr, r, ParseState::hostname);
  assign(r);
}

void Url::set_port(std::string_view value) {
  UrlRecord r;
  to_record(r);
  if (r.cannot_have_credentials_or_port()) return;
  if (value.empty()) {
    r.port.reset();
  } else {
    (void)basic_parse(value, nullptr, r, ParseState::port);
  }
  assign(r);
}

void Url::set_pathname(std::string_view value) {
  if (opaque_path_) return;
  UrlRecord r;
  to_record(r);
  // The parser adds segments to the path it is given, so the old ones have to go first.
  r.path.clear();
  (void)basic_parse(value, nullptr, r, ParseState::path_start);
  assign(r);
}

namespace {

// The search and hash setters differ only in the component, its leading mark and the state
// the parser starts in.
void set_query_or_fragment(UrlRecord& r, OptionalString UrlRecord::*component, char mark,
                           ParseState state, std::string_view value) {
  // An empty value removes the component with its mark, while a lone "?" or "#" leaves it present
  // but empty.
  if (value.empty()) {
    (r.*component).reset();
    // Spaces at the end of an opaque path last only while a query or fragment follows; at the end
    // of the href, a new parse would trim them.
    strip_trailing_spaces_from_opaque_path(r);
    return;
  }
  if (value.front() == mark) value.remove_prefix(1);
  (r.*component).emplace();
  (void)basic_parse(value, nullptr, r, state);
}

}  // namespace

void Url::set_search(std::string_view value) {
  UrlRecord r;
  to_record(r);
  set_query_or_fragment(r, &UrlRecord::query, '?', ParseState::query, value);
  assign(r);
}

void Url::set_hash(std::string_view value) {
  UrlRecord r;
  to_record(r);
  set_query_or_fragment(r, &UrlRecord::fragment, '#', ParseState::fragment, value);
  assign(r);
}

void Url::clear_query() {
  // Going through the setter also applies its trimming of opaque paths.
  set_search("");
}

void Url::clear_fragment() {
  set_hash("");
}

}  // namespace hostkit::url
