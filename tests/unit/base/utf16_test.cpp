/*
 * Checks conversion between UTF-8 and UTF-16 in both directions. Well-formed text must survive
 * either way unchanged, while malformed input does not fail but yields U+FFFD, and the tables fix
 * how many of them.
 */
#include <gtest/gtest.h>

#include "base/utf16.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf16, ConvertsWellFormedTextBothWays) {
  // U+1F600 lies above U+FFFF, so its four UTF-8 bytes become the two units D83D DE00.
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"ascii", "chat.kivo.ai", u"chat.kivo.ai"},
      {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"astral pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"max code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::utf8_to_utf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(base::utf16_to_utf8(c.utf16), c.utf8) << c.name;
  }
}

TEST(Utf16, MalformedUtf8BecomesReplacementCharacters) {
  // A sequence cut short after a valid start, such as E2 82, gives one replacement. Where the
  // second byte can't follow the first, as in E0 80 AF or ED A0 80, each byte is replaced on its
  // own, giving three.
  const Utf8Case cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated three-byte at end", "a\xE2\x82", u"a\uFFFD"},
      {"truncated sequence before ascii", "\xE2\x82z", u"\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead bytes", "\xFE\xFF", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::utf8_to_utf16(c.utf8), c.utf16) << c.name;
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  const std::u16string lone_high{u'a', static_cast<char16_t>(0xD83D), u'b'};
  const std::u16string lone_low{static_cast<char16_t>(0xDE00)};
  // A low surrogate before a high one forms no pair, so both are replaced.
  const std::u16string swapped{static_cast<char16_t>(0xDE00), static_cast<char16_t>(0xD83D)};
  const std::u16string trailing_high{u'x', static_cast<char16_t>(0xD800)};
  EXPECT_EQ(base::utf16_to_utf8(lone_high),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(base::utf16_to_utf8(lone_low), "\xEF\xBF\xBD");
  EXPECT_EQ(base::utf16_to_utf8(swapped), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(base::utf16_to_utf8(trailing_high), "x\xEF\xBF\xBD");
}

TEST(Utf16, EveryByteSequenceRoundTripsToValidUtf8) {
  // Whatever the input, the UTF-8 -> UTF-16 -> UTF-8 result must itself convert back unchanged.
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    // Yields 00 FF 01 FE and so on: 512 bytes in which each value occurs twice, mixing valid and
    // broken sequences.
    bytes.push_back(static_cast<char>(i));
    bytes.push_back(static_cast<char>(255 - i));
  }
  const std::string once = base::utf16_to_utf8(base::utf8_to_utf16(bytes));
  EXPECT_EQ(base::utf16_to_utf8(base::utf8_to_utf16(once)), once);
}

#ifdef _WIN32
// Only built on Windows, where wchar_t has 16 bits.
TEST(Utf16, WideStringsAreUtf16) {
  EXPECT_EQ(base::utf8_to_wide("caf\xC3\xA9 \xF0\x9F\x98\x80"), L"caf\u00E9 \U0001F600");
  EXPECT_EQ(base::wide_to_utf8(L"\u20AC"), "\xE2\x82\xAC");
}
#endif

}  // namespace
