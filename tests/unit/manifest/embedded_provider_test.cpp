#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manifest/brotli_decompress.h"
#include "manifest/embedded_asset_provider.h"
#include "manifest/embedded_asset_record.h"

// The embedded asset provider with the platform's brotli decoder (the system library on
// Linux, the program's own on Windows).
namespace kivo::manifest {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_frontend_file(const std::string& name) {
  std::ifstream in(std::string(KIVO_FRONTEND_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EmbeddedAssetsTest : public ::testing::Test {
 protected:
  const EmbeddedAssetRecord record = assemble_embedded_asset_record();
  const EmbeddedAssetProvider provider{record};
};

TEST_F(EmbeddedAssetsTest, EachStoredStreamDecompressesToTheShippedFile) {
  const std::vector<std::pair<std::string, std::string>> expected{
      {"/logo.png", "logo.png"}, {"/titlebar.js", "titlebar.js"}, {"/index.html", "index.html"}};
  const auto listed = provider.list_assets();
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(listed[i].path, expected[i].first);
    const Bytes shipped = read_frontend_file(expected[i].second);
    const auto served = provider.get_asset(expected[i].first);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(*served, shipped);
    // The table holds the compressed stream, not the file itself.
    EXPECT_NE(Bytes(listed[i].bytes.begin(), listed[i].bytes.end()), shipped);
  }
}

TEST_F(EmbeddedAssetsTest, UnknownPathsAnswerNothing) {
  using namespace std::string_view_literals;
  for (const std::string_view path : {""sv, "/"sv, "/index"sv, "index.html"sv, "/INDEX.HTML"sv,
                                      "/index.html/"sv, "/logo.png\0x"sv, "/../index.html"sv}) {
    EXPECT_FALSE(provider.get_asset(path).has_value()) << path;
  }
}

TEST(BrotliDecompressTest, DamagedStreamsAnswerNothing) {
  const auto* stored = assemble_embedded_asset_record().find_asset("/titlebar.js");
  ASSERT_NE(stored, nullptr);
  const Bytes stream(stored->bytes.begin(), stored->bytes.end());
  ASSERT_TRUE(brotli_decompress(stream).has_value());

  Bytes truncated(stream.begin(), stream.end() - 1);
  Bytes trailing = stream;
  trailing.push_back(0);
  Bytes corrupted = stream;
  corrupted[0] = 0xff;  // no valid stream starts with a window header of 0xff
  for (const Bytes* damaged : {&truncated, &trailing, &corrupted}) {
    EXPECT_FALSE(brotli_decompress(*damaged).has_value());
  }
  EXPECT_FALSE(brotli_decompress({}).has_value());
}

// A stream longer than the decoder's slices, in both directions.
}  // namespace
}  // namespace kivo::manifest
