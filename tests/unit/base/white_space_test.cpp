/*
 * Checks trimming and blank tests on UTF-8 text against the Unicode White_Space property, which
 * covers more than ASCII and leaves out the zero width space.
 */
#include <gtest/gtest.h>

#include "base/white_space.h"

namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string input;
    std::string trimmed;
  };
  // In the last case the stray byte is not white space, so the space before it is no longer at the
  // end and stays.
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii around", " \t\r\nhttp://x \n", "http://x"},
      {"inner spaces kept", "  a b  ", "a b"},
      {"no-break space", "\xC2\xA0x\xC2\xA0", "x"},
      {"ideographic and line separator", "\xE3\x80\x80x\xE2\x80\xA8", "x"},
      {"next line and ogham", "\xC2\x85x\xE1\x9A\x80", "x"},
      {"zero width space is not white space", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"non-space multibyte at end", "x\xC3\xA9", "x\xC3\xA9"},
      {"malformed tail kept", "x \x80", "x \x80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::trim_white_space(c.input), c.trimmed) << c.name;
}

TEST(WhiteSpace, BlankMeansNothingLeftAfterTrimming) {
  EXPECT_TRUE(base::is_blank(""));
  EXPECT_TRUE(base::is_blank(" \t\n"));
  // U+00A0 followed by U+2003.
  EXPECT_TRUE(base::is_blank("\xC2\xA0\xE2\x80\x83"));
  EXPECT_FALSE(base::is_blank(" a "));
  EXPECT_FALSE(base::is_blank("\xE2\x80\x8B"));
}

TEST(WhiteSpace, PropertyTable) {
  for (char32_t cp : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A,
                      0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(base::is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  // Several of these sit right beside a white space range: 08 and 0E around 09 to 0D, and 200B
  // after 200A.
  for (char32_t cp : {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x200B, 0x180E, 0xFEFF, 0x10FFFF}) {
    EXPECT_FALSE(base::is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

}  // namespace
