#pragma once

#include <string>

namespace hostkit::url::unicode {

// Unicode Normalization Form C.
std::u32string to_nfc(std::u32string_view input);

}  // namespace hostkit::url::unicode
