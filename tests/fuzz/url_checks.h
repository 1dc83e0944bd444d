#pragma once

#include <string>
#include <string_view>

#include "framework/url/url.h"
#include "tests/fuzz/fuzz_check.h"

namespace fuzz {

using hostkit::url::Url;

// Every part a caller can read, so that two parses compare part by part: the short cuts set
// the offsets of the parts themselves.
inline bool same_parts(const Url& a, const Url& b) {
  return a.href() == b.href() && a.scheme() == b.scheme() && a.username() == b.username() &&
         a.password() == b.password() && a.host() == b.host() && a.has_host() == b.has_host() &&
         a.port() == b.port() && a.path() == b.path() &&
         a.has_opaque_path() == b.has_opaque_path() && a.query() == b.query() &&
         a.fragment() == b.fragment() && a.origin() == b.origin() &&
         a.is_special() == b.is_special() && a.port_or_known_default() == b.port_or_known_default();
}

// Parses `input` (relative to `base` when given) and checks what holds for every input:
// - the parse ends in a URL or a described error;
// - the short cuts give what the full parser gives: a leading space is trimmed by the parser
//   and is never taken by a short cut, so the spaced input goes the full way;
// - the serialisation reads back as the same URL.
inline void check_url_parse(std::string_view input, const Url* base) {
  const auto url = Url::parse(input, base);
  const auto full = Url::parse(" " + std::string(input), base);
  require(url.has_value() == full.has_value(), "short cut and full parser disagree on success");
  if (!url) {
    require(!url.error().description.empty(), "error without a description");
    require(url.error().description == full.error().description,
            "short cut and full parser give different errors");
    return;
  }
  require(same_parts(*url, *full), "short cut and full parser give different URLs");
  const auto again = Url::parse(url->href());
  require(again.has_value(), "a serialisation does not parse");
  require(same_parts(*again, *url), "a serialisation does not read back as itself");
}

}  // namespace fuzz
