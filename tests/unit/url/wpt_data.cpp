/*
 * Loads test data for the URL tests and repairs text that the JSON parser would reject.
 * load_wpt_json builds the path, reads the whole file, passes the raw text through
 * replace_lone_surrogates and only then parses it. The repair works on the escapes as written, so
 * it has to come before the parse.
 */
#include "tests/unit/url/wpt_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace hostkit::url::testing {
namespace {

int hex_escape_value(const std::string& text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  int value = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const int value = hex_escape_value(text, i);
    if (value >= 0xD800 && value <= 0xDBFF) {
      const int low = hex_escape_value(text, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // A high half followed by a low half is a valid pair, so all 12 characters are kept. The
        // index moves by 11 because the loop adds the last step.
        out.append(text, i, 12);
        i += 11;
      } else {
        out += "\\uFFFD";
        i += 5;
      }
    } else if (value >= 0xDC00 && value <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 2);
      ++i;
    }
  }
  return out;
}

std::string wpt_dir() {
#ifdef _WIN32
  // Under Wine the Unix file system is drive Z:.
  return std::string("Z:") + KIVO_WPT_DIR;
#else
  return KIVO_WPT_DIR;
#endif
}

}  // namespace

nlohmann::json load_wpt_json(const std::string& file_name) {
  const std::string path = wpt_dir() + "/" + file_name;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "web-platform-tests data missing: " << path;
    return nullptr;
  }
  std::stringstream content;
  content << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(content.str()));
}

}  // namespace hostkit::url::testing
