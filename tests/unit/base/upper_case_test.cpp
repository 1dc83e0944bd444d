/*
 * Checks upper-casing of UTF-8 text by the full Unicode mappings, where one character may become
 * several and a malformed byte becomes U+FFFD.
 */
#include <gtest/gtest.h>

#include "base/upper_case.h"

namespace {

TEST(UpperCase, FollowsFullUnicodeMappings) {
  struct Case {
    const char* name;
    std::string input;
    std::string upper;
  };
  // The sharp s literal is split before the "e" because a hex escape takes in all hex digits that
  // follow, and "e" is one.
  const Case cases[] = {
      {"ascii levels", "log warn error info debug", "LOG WARN ERROR INFO DEBUG"},
      {"digits and symbols untouched", "a1-_!", "A1-_!"},
      {"sharp s becomes SS",
       "stra\xC3\x9F"
       "e",
       "STRASSE"},
      {"fi ligature becomes FI", "\xEF\xAC\x81x", "FIX"},
      {"greek", "\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\x91\xCE\x92\xCE\x93"},
      {"final sigma", "\xCF\x82", "\xCE\xA3"},
      {"iota with dialytika and tonos expands to three", "\xCE\x90", "\xCE\x99\xCC\x88\xCC\x81"},
      {"dotless and dotted i", "\xC4\xB1i", "II"},
      {"cyrillic", "\xD0\xB6", "\xD0\x96"},
      {"already upper", "WARN", "WARN"},
      {"malformed byte", "a\xFFz", "A\xEF\xBF\xBDZ"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::to_upper_full(c.input), c.upper) << c.name;
}

}  // namespace
