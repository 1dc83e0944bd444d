/*
 * Flattens a header collection into newline-ended lines, filtering each value first so that none
 * can bring in a line break of its own.
 */
#include "webview/header_block.h"

#include <algorithm>

namespace webview {
namespace {

bool is_sendable_value(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

}  // namespace

std::string header_block(const HttpHeaders& headers) {
  std::string block;
  for (const auto& header : headers) {
    for (const auto& value : header.values) {
      // Only this value is dropped; the header's other values still get lines.
      if (!is_sendable_value(value)) continue;
      block.append(header.name).append(": ").append(value).push_back('\n');
    }
  }
  return block;
}

}  // namespace webview
