#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "framework/url/url_error.h"
#include "framework/url/url_record.h"

namespace hostkit::url {

enum class ParseState {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// The basic URL parser. Without a state override `url` starts empty and `input` is trimmed
// of leading and trailing C0 controls and spaces. With an override (the setters) `url` is
// changed in place, and an error may come after parts of it were already changed, exactly as
// the standard's setters expect. Tabs and newlines are removed first; invalid UTF-8 is
// replaced by U+FFFD.
std::expected<void, UrlError> basic_parse(std::string_view input, const UrlRecord* base,
                                          UrlRecord& url,
                                          std::optional<ParseState> state_override = {});

// Removes trailing spaces of an opaque path once no query or fragment follows them.
void strip_trailing_spaces_from_opaque_path(UrlRecord& url);

}  // namespace hostkit::url
