/*
 * Splits form-encoded text into decoded name and value pairs, kept in input order with duplicates.
 * Splitting comes before decoding, so an escaped separator such as %26 stays inside its value.
 */
#include "framework/url/form_urlencoded.h"

#include <algorithm>

#include "base/utf8.h"
#include "framework/url/percent_encoding.h"

namespace hostkit::url {
namespace {

std::string decode_component(std::string_view text) {
  std::string plus_as_space(text);
  // Must precede percent decoding, or an escaped plus would become a space too: a+b%2Bc gives "a
  // b+c".
  std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
  std::string bytes = percent_decode(plus_as_space);
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return bytes;
  }
  std::string text_out;
  text_out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();)
    base::append_utf8(text_out, base::decode_utf8(bytes, i));
  return text_out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // When no "&" is left, start ends one past the size and the loop stops; a trailing "&" leaves
  // start equal to the size, for one empty piece.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    pairs.emplace_back(decode_component(name), decode_component(value));
  }
  return pairs;
}

}  // namespace hostkit::url
