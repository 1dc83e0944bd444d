/*
 * Wraps an in-memory asset provider in one that drops absent font families from pages, then checks
 * what changes and what passes through. Several threads ask for the same page at once, so the
 * family check counts its questions under a mutex. Those counts show whether an answer is reused
 * between reads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/assets/memory_asset_provider.h"
#include "src/start_page/present_fonts_asset_provider.h"

namespace kivo::start_page {
namespace {

constexpr std::string_view PAGE =
    "<html><head><style nonce=\"{{HOSTKIT_STYLE_NONCE}}\">body { font-family: \"Segoe UI\", "
    "Roboto, sans-serif; }</style></head><body></body></html>";
// Not a page: served byte for byte even though it reads like one.
constexpr std::string_view SCRIPT = "const css = '<style>a { font-family: Gone, serif; }</style>';";

class PresentFontsAssetProviderTest : public ::testing::Test {
 protected:
  // inner is declared further down, but its initialiser runs before this body, so it can be filled
  // here.
  PresentFontsAssetProviderTest() {
    inner->add_asset("/index.html", PAGE)
        .add_asset("/titlebar.js", SCRIPT)
        .add_page_hash("/index.html", hostkit::ContentPolicyHashKind::Script, "'sha256-page'");
  }

  // Roboto is the one family present; every question is counted.
  FamilyCheck check() {
    // The function captures the fixture, so it must not be called after the fixture is gone; the
    // providers built in the tests are locals and end earlier.
    return [this](const std::string& family) {
      const std::lock_guard lock(mutex);
      ++asked[family];
      return family == "Roboto";
    };
  }

  // The "(none)" text keeps an absent asset apart from an empty one.
  static std::string text(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
  }

  std::shared_ptr<hostkit::MemoryAssetProvider> inner =
      std::make_shared<hostkit::MemoryAssetProvider>();
  std::mutex mutex;
  std::map<std::string, int> asked;
};

TEST_F(PresentFontsAssetProviderTest, PagesLoseMissingFamiliesAndEachFamilyIsAskedOnce) {
  const PresentFontsAssetProvider provider(inner, check());
  std::vector<std::thread> readers;
  std::vector<std::string> served(4);
  for (std::size_t i = 0; i < served.size(); ++i) {
    // Each thread writes only its own element and the vector keeps its size meanwhile, so the
    // strings need no lock. They are read after the joins.
    readers.emplace_back([&, i] { served[i] = text(provider.get_asset("/index.html")); });
  }
  for (auto& reader : readers)
    reader.join();
  for (const std::string& page : served) {
    EXPECT_EQ(page,
              "<html><head><style nonce=\"{{HOSTKIT_STYLE_NONCE}}\">body { font-family: Roboto, "
              "sans-serif; }</style></head><body></body></html>");
  }
  const std::lock_guard lock(mutex);
  // Four reads still give one question per name. The generic sans-serif is not asked about, and
  // the map's key order puts Roboto first.
  EXPECT_THAT(asked,
              ::testing::ElementsAre(::testing::Pair("Roboto", 1), ::testing::Pair("Segoe UI", 1)));
}

// The script contains a style element with an absent family, yet it comes back unchanged because
// it isn't a page. A missing asset stays missing, and the listing and hashes are those of inner.
TEST_F(PresentFontsAssetProviderTest, OtherAssetsListingAndHashesPassThrough) {
  const PresentFontsAssetProvider provider(inner, check());
  EXPECT_EQ(text(provider.get_asset("/titlebar.js")), SCRIPT);
  EXPECT_FALSE(provider.get_asset("/missing.html"));
  ASSERT_EQ(provider.list_assets().size(), 2U);
  EXPECT_EQ(provider.list_assets()[0].path, "/index.html");
  const auto hashes = provider.page_hash_sources("/index.html");
  ASSERT_EQ(hashes.page.size(), 1U);
  EXPECT_EQ(hashes.page[0].source, "'sha256-page'");
}

}  // namespace
}  // namespace kivo::start_page
