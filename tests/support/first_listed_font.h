#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

namespace kivo::test {

// The first value of `object` (FC_FAMILY, FC_FILE) among the fonts that the current font
// configuration lists, read with fontconfig's own listing; empty when it lists none.
inline std::string first_listed_font(const char* object) {
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(object, nullptr), FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(fonts->fonts[i], object, 0, &value) == FcResultMatch) {
      return reinterpret_cast<const char*>(value);
    }
  }
  return {};
}

}  // namespace kivo::test
