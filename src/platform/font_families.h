#pragma once

#include <string>

namespace kivo::platform {

// Whether the system's font configuration gives the family name a font of its own: its best
// match carries that family name, or a configuration rule binds the name to the matched
// family on purpose. That is when the web engine takes the family from a page's font list.
bool font_family_present(const std::string& family);

}  // namespace kivo::platform
