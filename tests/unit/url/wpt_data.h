#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace hostkit::url::testing {

// Reads one web-platform-tests data file. JSON "\u" escapes of lone surrogates become U+FFFD,
// as they do when a page hands such a string to the URL API. Fails the calling test (and
// returns null) when the file is missing.
nlohmann::json load_wpt_json(const std::string& file_name);

}  // namespace hostkit::url::testing
