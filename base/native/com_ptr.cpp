/*
 * Passes text to the UTF-16 helpers for conversion, after turning a null wide pointer into empty
 * text.
 */
#include "base/native/com_ptr.h"

#include "base/utf16.h"

namespace base::native {

std::string CoTaskString::utf8() const {
  return from_wide(ptr_);
}

std::wstring to_wide(std::string_view text) {
  return base::utf8_to_wide(text);
}

std::string from_wide(const wchar_t* text) {
  if (!text) return {};
  return base::wide_to_utf8(text);
}

}  // namespace base::native
