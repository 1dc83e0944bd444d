/*
 * Checks the built-in page files and pictures against the files in the frontend directory. The
 * policy hashes are computed again from the current texts, the stored logo is unpacked, the
 * pictures are decoded to look at sizes and single pixels, and the start page is searched for its
 * markers. The body of stb_image is compiled here, so its macros must stand before the include,
 * and another source file of the same program must not define the implementation too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "manifest/brotli_decompress.h"
#include "manifest/builtin_values.h"
#include "manifest/embedded_asset_provider.h"
#include "manifest/embedded_asset_record.h"

namespace kivo::manifest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Binary mode keeps the bytes as they are on disk; text mode on Windows would change line ends,
// and hashes and comparisons would then differ. A missing file is reported and reads as empty.
Bytes read_frontend_file(const std::string& name) {
  std::ifstream in(std::string(KIVO_FRONTEND_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Builds a hash source as a content policy writes it. The 32 digest bytes give 4 x ((32 + 2) / 3)
// = 44 base64 characters; with the 8 before them and the closing quote that makes the 53 the hash
// test expects.
std::string sha256_source(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr), 1);
  std::string encoded(4 * ((length + 2) / 3), '\0');
  // The call also writes a zero byte after the 44 characters, which lands on the string's own
  // terminator.
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, length);
  return "'sha256-" + encoded + "'";
}

class EmbeddedAssetsTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and the provider is built from the
  // record, so the record must stay first.
  const EmbeddedAssetRecord record = assemble_embedded_asset_record();
  const EmbeddedAssetProvider provider{record};
};

TEST_F(EmbeddedAssetsTest, HashesFollowTheCurrentTexts) {
  const std::string titlebar = text_of(read_frontend_file("titlebar.js"));
  const std::string page = text_of(read_frontend_file("index.html"));
  std::smatch match;
  // A dot would not match line breaks, hence the class of spaces and non-spaces. The question mark
  // ends the match at the first closing tag.
  ASSERT_TRUE(std::regex_search(page, match, std::regex("<script>([\\s\\S]*?)</script>")));
  const std::string inline_script = match[1].str();

  const auto index = provider.page_hash_sources("/index.html");
  ASSERT_EQ(index.global.size(), 1U);
  EXPECT_EQ(index.global[0].kind, hostkit::ContentPolicyHashKind::Script);
  EXPECT_EQ(index.global[0].source, sha256_source(titlebar));
  EXPECT_EQ(index.global[0].source.size(), 53U);
  ASSERT_EQ(index.page.size(), 1U);
  EXPECT_EQ(index.page[0].kind, hostkit::ContentPolicyHashKind::Script);
  EXPECT_EQ(index.page[0].source, sha256_source(inline_script));
  // The inline script's hash covers its leading line break and indentation.
  EXPECT_NE(index.page[0].source, sha256_source(inline_script.substr(1)));

  // The hash of the title bar script is given for whatever path is asked, even an unknown one,
  // while the page's own hash belongs to the start page.
  for (const char* path : {"/logo.png", "/titlebar.js", "/nothing.html"}) {
    const auto other = provider.page_hash_sources(path);
    EXPECT_EQ(other.global.size(), 1U) << path;
    EXPECT_TRUE(other.page.empty()) << path;
  }
}

TEST(BrotliDecompressTest, LargeOutputAcrossSlices) {
  const auto* stored = assemble_embedded_asset_record().find_asset("/logo.png");
  ASSERT_NE(stored, nullptr);
  ASSERT_GT(stored->bytes.size(), 4096U);
  const auto plain = brotli_decompress(stored->bytes);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, read_frontend_file("logo.png"));
}

TEST(ArtworkTest, LogoTrayPictureAndWindowIconAreRgbaImagesOfTheirSizes) {
  struct Case {
    Bytes png;
    int size;
  };
  const std::vector<Case> cases{
      {read_frontend_file("logo.png"), 200},
      {Bytes(tables::tray_picture_png().begin(), tables::tray_picture_png().end()), 512}};
  for (const auto& c : cases) {
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for RGBA pixels whatever the file holds, but channels still reports the
    // file's own count. The check for 4 below therefore shows that the picture itself has an alpha
    // channel.
    stbi_uc* pixels = stbi_load_from_memory(c.png.data(), static_cast<int>(c.png.size()), &width,
                                            &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, c.size);
    EXPECT_EQ(height, c.size);
    EXPECT_EQ(channels, 4);
    stbi_image_free(pixels);
  }
  EXPECT_EQ(text_of(cases[1].png), text_of(read_frontend_file("tray.png")));

  // The icon is the logo at 32 x 32: transparent corners, an opaque, blue-violet inside.
  const auto icon = tables::default_window_icon_rgba();
  ASSERT_EQ(icon.size(), 4096U);
  // Rows of 32 pixels with four bytes each, 32 x 32 x 4 = 4096 in all. pixel(4, 16) starts at byte
  // (16 x 32 + 4) x 4 = 2064, and index 3 from there is the alpha value.
  const auto pixel = [&](int x, int y) { return &icon[static_cast<std::size_t>(y * 32 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(31, 31)[3], 0);
  const auto* ring = pixel(4, 16);  // on the disc, left of the letter
  EXPECT_GT(ring[3], 200);
  EXPECT_GT(ring[2], ring[1]);  // more blue than green
  EXPECT_GT(ring[2], 150);
}

TEST(StartPageTest, CarriesThePublicServerAndOneStyleNonceMarker) {
  const std::string page = text_of(read_frontend_file("index.html"));
  const auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    // The search goes on one character after the last hit, so overlapping matches are counted as
    // well.
    for (auto at = page.find(needle); at != std::string::npos; at = page.find(needle, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("'" + std::string(PUBLIC_CHAT_ORIGIN) + "'"), 1U);
  EXPECT_EQ(count("https://"), 1U);
  EXPECT_EQ(count("{{HOSTKIT_STYLE_NONCE}}"), 1U);
  EXPECT_EQ(count("{{HOSTKIT_SCRIPT_NONCE}}"), 0U);
  // The hash test takes the first script it finds, so a second script tag would go without a check
  // there.
  EXPECT_EQ(count("<script"), 1U);
  // The marker is found once in the page and once inside this tag, so it stands nowhere else.
  EXPECT_EQ(count("<style nonce=\"{{HOSTKIT_STYLE_NONCE}}\">"), 1U);
  for (const char* id : {"id=\"status-text\"", "id=\"spinner\"", "id=\"retry-button\""}) {
    EXPECT_EQ(count(id), 1U) << id;
  }
}

}  // namespace
}  // namespace kivo::manifest
