#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/platform/font_families.h"

namespace kivo::platform {
namespace {

// A family the system's font configuration lists, read with fontconfig's own listing.
std::string some_installed_family() {
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
  if (!fonts) return {};
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
      return reinterpret_cast<const char*>(family);
    }
  }
  return {};
}

TEST(FontFamiliesTest, InstalledFamiliesArePresentInAnyCaseAndMadeUpOnesAreNot) {
  EXPECT_FALSE(font_family_present("Kivo Test Face That No System Has 7f3a"));
  const std::string installed = some_installed_family();
  if (installed.empty()) GTEST_SKIP() << "no fonts installed";
  SCOPED_TRACE(installed);
  EXPECT_TRUE(font_family_present(installed));
  std::string upper = installed;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  EXPECT_TRUE(font_family_present(upper));
}

}  // namespace
}  // namespace kivo::platform
