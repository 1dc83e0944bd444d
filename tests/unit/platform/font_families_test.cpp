/*
 * Looks up a family name taken from the system's own font list, as listed and in capitals, and a
 * made-up name that must not be found.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/platform/font_families.h"
#include "tests/support/first_listed_font.h"

namespace kivo::platform {
namespace {

TEST(FontFamiliesTest, InstalledFamiliesArePresentInAnyCaseAndMadeUpOnesAreNot) {
  EXPECT_FALSE(font_family_present("Kivo Test Face That No System Has 7f3a"));
  const std::string installed = test::first_listed_font(FC_FAMILY);
  if (installed.empty()) GTEST_SKIP() << "no fonts installed";
  SCOPED_TRACE(installed);
  EXPECT_TRUE(font_family_present(installed));
  std::string upper = installed;
  // Changes ASCII letters only, so multi-byte UTF-8 characters in a name stay intact.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  EXPECT_TRUE(font_family_present(upper));
}

}  // namespace
}  // namespace kivo::platform
