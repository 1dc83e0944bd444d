#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/generated_context.h"

namespace kivo::manifest {
namespace {

// Every page gets the global page API object first, then its four parts, each of which needs
// the object.
TEST(PageApiScriptsTest, TheDescriptionCarriesTheFivePageScriptsInOrder) {
  hostkit::GeneratedContext context;
  generated_context_entry(context, assemble_embedded_asset_record());
  ASSERT_EQ(context.page_scripts.size(), 5U);
  EXPECT_TRUE(context.config.with_global_page_api);
  EXPECT_NE(context.page_scripts[0].find("window.__HOSTKIT__ ="), std::string_view::npos);
  const std::vector<std::string> parts{
      "api.dialog =", "api.os =", "api.shell =", "api.windowState ="};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_NE(context.page_scripts[i + 1].find(parts[i]), std::string_view::npos) << parts[i];
    EXPECT_EQ(context.page_scripts[i + 1].find("window.__HOSTKIT__ ="), std::string_view::npos);
  }
}

}  // namespace
}  // namespace kivo::manifest
