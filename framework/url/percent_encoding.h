#pragma once

#include <string>
#include <string_view>

namespace hostkit::url {

// The percent-encode sets of the URL Standard, each a superset of the one before it
// (except special_query, which adds U+0027 to query).
enum class EncodeSet : unsigned char {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

// True when `byte` must be percent-encoded in `set`. Bytes of non-ASCII code points always are.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` (UTF-8) to `out`, percent-encoding every byte that is in `set`.
void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace hostkit::url
