#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/url/url_error.h"

namespace hostkit::url {

struct UrlRecord;

// A URL parsed by the WHATWG URL Standard. It holds its serialisation (href) and the offsets
// of its components, so the accessors hand out views without allocating.
class Url {
 public:
  // Parses `input`, relative to `base` when one is given. On failure the error's
  // description says why, briefly ("relative URL without a base").
  static std::expected<Url, UrlError> parse(std::string_view input, const Url* base = nullptr);

  std::string_view href() const { return href_; }
  std::string_view scheme() const { return slice(0, scheme_end_); }
  std::string_view username() const { return slice(username_start_, username_end_); }
  std::string_view password() const { return slice(password_start_, password_end_); }
  // The serialised host as the parser normalised it (IPv6 in brackets); "" when there is
  // no host or the host is empty.
  std::string_view host() const { return slice(host_start_, host_end_); }
  bool has_host() const { return has_host_; }
  std::optional<std::uint16_t> port() const { return port_; }
  std::optional<std::uint16_t> port_or_known_default() const;
  std::string_view path() const { return slice(path_start_, path_end_); }
  bool has_opaque_path() const { return opaque_path_; }
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  // The ASCII serialisation of the origin; "null" for an opaque origin.
  std::string origin() const;
  bool is_special() const;

  // The setters of the URL Standard's API. A value that does not fit leaves the URL as the
  // standard says (mostly unchanged); only set_href reports failure.
  std::expected<void, UrlError> set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);
  void clear_query();
  void clear_fragment();

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  Url() = default;
  static Url from_record(const UrlRecord& record);
  void to_record(UrlRecord& record) const;
  void assign(const UrlRecord& record) { *this = from_record(record); }
  // Short cuts for input already in serialised form; nothing when the full parser must run.
  static std::optional<Url> parse_plain_absolute(std::string_view input);
  static std::optional<Url> resolve_plain_relative(std::string_view input, const Url& base);
  // Sets the query and fragment offsets from the positions of "?" and "#" in the href (npos
  // when absent); the path must be set already.
  void set_tail_offsets(std::size_t query_mark, std::size_t fragment_mark);

  std::string_view slice(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }

  std::string href_;
  std::uint32_t scheme_end_ = 0;
  std::uint32_t username_start_ = 0;
  std::uint32_t username_end_ = 0;
  std::uint32_t password_start_ = 0;
  std::uint32_t password_end_ = 0;
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;
  std::uint32_t path_end_ = 0;
  std::uint32_t query_start_ = 0;  // after "?"
  std::uint32_t query_end_ = 0;
  std::uint32_t fragment_start_ = 0;  // after "#"
  std::optional<std::uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool has_query_ = false;
  bool has_fragment_ = false;
};

}  // namespace hostkit::url
