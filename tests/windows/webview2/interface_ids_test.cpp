// The identifiers the host's declarations carry are the published ones: every declared
// interface is pinned to the repository's table of published identifiers, read here by the
// system's own parser.
#include <gtest/gtest.h>

#include <objbase.h>

#include <set>
#include <string>

#include "tests/windows/published_ids/published_interface_ids.h"
#include "webview/webview2/abi/webview2_abi.h"

namespace webview::webview2::testing {
namespace {

using kivo::testing::published_iid;
using kivo::testing::published_interface_ids;

// A GUID in braces is 38 characters plus the terminator, so 40 is enough. The characters are all
// ASCII, so the narrowing cast loses nothing.
std::string text_of(const GUID& iid) {
  wchar_t buffer[40]{};
  StringFromGUID2(iid, buffer, 40);
  std::string out;
  for (const wchar_t* c = buffer; *c; ++c)
    out.push_back(static_cast<char>(*c));
  return out;
}

TEST(InterfaceIdsTest, TheTableReadsCleanly) {
  // The streamed message is evaluated only when the expectation fails, so front() is not reached
  // on an empty list.
  EXPECT_TRUE(published_interface_ids().problems.empty())
      << published_interface_ids().problems.front();
  EXPECT_FALSE(published_interface_ids().by_name.empty());
}

TEST(InterfaceIdsTest, EveryDeclaredInterfaceCarriesItsPublishedIdentifier) {
  for (const auto& declared : abi::DECLARED_INTERFACES) {
    const GUID* published = published_iid(declared.name);
    if (!published) {
      // Recording the failure and going on lets one run list every missing name, and keeps the
      // null pointer from being dereferenced below.
      ADD_FAILURE() << declared.name << " has no published identifier in the table";
      continue;
    }
    EXPECT_TRUE(IsEqualIID(declared.iid, *published))
        << declared.name << ": declared " << text_of(declared.iid) << ", published "
        << text_of(*published);
  }
}

TEST(InterfaceIdsTest, DeclarationsAndTableListTheSameInterfacesOnce) {
  std::set<std::string> declared_names;
  std::set<std::string> identifiers;
  for (const auto& declared : abi::DECLARED_INTERFACES) {
    // insert() reports false for a value already in the set, so a repeated name or a copied
    // identifier is caught at its second appearance.
    EXPECT_TRUE(declared_names.insert(declared.name).second) << declared.name << " twice";
    EXPECT_TRUE(identifiers.insert(text_of(declared.iid)).second)
        << declared.name << " shares its identifier";
  }
  // The test above looks from declarations to table; this loop looks the other way, so together
  // they require equal sets of names.
  for (const auto& [name, iid] : published_interface_ids().by_name) {
    EXPECT_TRUE(declared_names.contains(name)) << name << " is listed but not declared";
  }
}

}  // namespace
}  // namespace webview::webview2::testing
