/*
 * Feeds small pages to two functions: one removes absent names from the font-family lists in a
 * page's styles, the other collects the names those lists ask for. Most inputs are a CSS fragment
 * wrapped in a page whose body repeats a declaration as plain text, so a change outside the style
 * element shows up as a difference. A fixed set of two families takes the place of installed
 * fonts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/start_page/font_family_lists.h"

namespace kivo::start_page {
namespace {

// A page whose body text looks like a declaration: only style elements are read.
std::string page_with_style(std::string_view css) {
  return "<!DOCTYPE html><html><head><style nonce=\"n\">" + std::string(css) +
         "</style></head><body>font-family: \"Segoe UI\", serif;</body></html>";
}

// The lookup is by exact text, so the name must arrive without quotes and with runs of spaces
// reduced to one; otherwise "Present   Face" in the table would count as absent.
bool present(const std::string& family) {
  static const std::set<std::string> installed = {"Roboto", "Present Face"};
  return installed.contains(family);
}

struct Case {
  const char* what;
  const char* css;
  const char* expected;  // nullptr: the page stays as it is
};

// A list is rewritten only if its whole value can be read. With !important, var(), an escape, a
// comment, an open quote or an empty entry it stays untouched, even though Segoe UI is absent. A
// list that would end up empty is also kept. Surviving entries are copied as written, inner spaces
// included, and quotes matter: "sans-serif" in quotes is an ordinary, absent name.
TEST(FontFamilyListsTest, ListsKeepOnlyThePresentAndGenericFamiliesAndOtherwiseStayAsWritten) {
  const Case cases[] = {
      {"missing names go, the generic one stays",
       "body { font-family: \"Segoe UI\", Roboto, sans-serif; }",
       "body { font-family: Roboto, sans-serif; }"},
      {"all present", "body { font-family: Roboto, sans-serif; }", nullptr},
      {"unquoted names of several words", "p{font-family: Segoe  UI, Present   Face, serif;}",
       "p{font-family: Present   Face, serif;}"},
      {"single quotes, a comma inside quotes", "p { font-family: 'A, B', sans-serif; }",
       "p { font-family: sans-serif; }"},
      {"a quoted generic word is a name", "p { font-family: \"sans-serif\", serif; }",
       "p { font-family: serif; }"},
      {"property in any case, value ending at the brace", "P{Font-Family :\"Segoe UI\",serif}",
       "P{Font-Family :serif}"},
      {"nothing would be left", "p { font-family: \"Segoe UI\", Missing; }", nullptr},
      {"custom property", ":root { --brand-font-family: \"Segoe UI\", serif; }", nullptr},
      {"important", "p { font-family: \"Segoe UI\", serif !important; }", nullptr},
      {"function", "p { font-family: var(--face), \"Segoe UI\", serif; }", nullptr},
      {"escape", "p { font-family: \"Segoe\\ UI\", serif; }", nullptr},
      {"comment", "p { font-family: /* face */ \"Segoe UI\", serif; }", nullptr},
      {"CSS-wide keyword", "p { font-family: inherit; }", nullptr},
      {"unterminated quote", "p { font-family: \"Segoe UI, serif; }", nullptr},
      {"empty entry", "p { font-family: \"Segoe UI\",, serif; }", nullptr},
      {"two declarations",
       "h1 { font-family: Missing, serif; } p { font-family: Roboto, Gone, monospace; }",
       "h1 { font-family: serif; } p { font-family: Roboto, monospace; }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = page_with_style(c.css);
    // Without an expected text the wrapped input is itself the expectation, so an untouched page
    // is compared byte for byte.
    const std::string expected = page_with_style(c.expected != nullptr ? c.expected : c.css);
    EXPECT_EQ(keep_present_font_families(page, present), expected);
  }
}

// Style tags are found in either letter case and with attributes, while the same words in a
// paragraph are left alone.
TEST(FontFamilyListsTest, EveryStyleElementIsReadAndNothingElse) {
  const std::string page =
      "<style>a { font-family: Missing, serif; }</style><p>font-family: Missing, serif;</p>"
      "<STYLE media=\"print\">b { font-family: Missing, cursive; }</STYLE>";
  EXPECT_EQ(keep_present_font_families(page, present),
            "<style>a { font-family: serif; }</style><p>font-family: Missing, serif;</p>"
            "<STYLE media=\"print\">b { font-family: cursive; }</STYLE>");
  // A style element that is never closed is read up to the end of the page.
  EXPECT_EQ(keep_present_font_families("<style>a { font-family: Missing, serif;", present),
            "<style>a { font-family: serif;");
}

// Segoe UI and Roboto occur twice but are listed at their first place, and "Other  Face" comes
// back with a single space. Unread shares its list with var(), so that whole declaration
// contributes nothing.
TEST(FontFamilyListsTest, NamedFamiliesAreListedOnceInOrderWithoutGenericOnes) {
  const std::string page = page_with_style(
      "body { font-family: \"Segoe UI\", Roboto, sans-serif; }"
      "h1 { font-family: Roboto, Other  Face, \"Segoe UI\", serif; }"
      "p { font-family: var(--x), Unread; }");
  EXPECT_THAT(named_font_families(page),
              ::testing::ElementsAre("Segoe UI", "Roboto", "Other Face"));
}

}  // namespace
}  // namespace kivo::start_page
