#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::start_page {

// Whether the system has a font family of that name.
using FamilyCheck = std::function<bool(const std::string& family)>;

// The named families (generic ones such as sans-serif left out) of every `font-family`
// declaration in the page's style elements, each name once, in order of appearance.
std::vector<std::string> named_font_families(std::string_view page);

// The page with every `font-family` list in its style elements reduced to the families the
// system has and the generic ones. The web engine picks the first family of a list that the
// system has, so the face shown is the same; what goes is its look-up of each missing family,
// which on some engines costs milliseconds before the first paint. A list it cannot read
// fully (escapes, functions, "!important", CSS-wide keywords) and a list that would be left
// empty stay as they are.
std::string keep_present_font_families(std::string_view page, const FamilyCheck& present);

}  // namespace kivo::start_page
