/*
 * Feeds hand-built bytes to the PNG header reader and to the decoder. The header test starts from
 * one good picture header and refuses variants of it, each with a single thing wrong. The decoder
 * test reuses such a header to show that a header without image data gives no picture.
 */
#include "framework/core/png_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hostkit {
namespace {

// A PNG signature and IHDR chunk (the 33 bytes the header reader looks at) for a picture of
// the given size, bit depth and colour type; no image data.
std::vector<std::uint8_t> header(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                                 std::uint8_t colour) {
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (std::uint32_t value : {width, height}) {
    // Highest byte first, as PNG stores numbers: 512 becomes 0, 0, 2, 0.
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  // The last four bytes fill the checksum's place but are not computed from the fields, so the
  // header reader must accept a header without checking it.
  bytes.insert(bytes.end(), {depth, colour, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF});
  return bytes;
}

TEST(PngHeader, ReadsTheSizeOfAnEightBitRgbaPictureOnly) {
  const auto good = header(512, 256, 8, 6);
  const auto read = read_png_header(good);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 512u);
  EXPECT_EQ(read->height, 256u);
  // The result points into `good`, which must therefore outlive it.
  EXPECT_EQ(read->bytes.data(), good.data()) << "referred to in place, not copied";

  struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;
  };
  auto broken_signature = good;
  broken_signature[1] = 'Q';
  auto other_chunk = good;
  other_chunk[12] = 'X';
  // 32 bytes is one short of a full header, and 0x80000000 is one above PNG's largest width.
  const std::vector<Case> refused = {
      {"empty", {}},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 32)},
      {"not a PNG signature", broken_signature},
      {"no IHDR first", other_chunk},
      {"no width", header(0, 16, 8, 6)},
      {"no height", header(16, 0, 8, 6)},
      {"too wide", header(0x80000000u, 16, 8, 6)},
      {"16 bits a channel", header(16, 16, 16, 6)},
      {"RGB without alpha", header(16, 16, 8, 2)},
      {"palette", header(16, 16, 8, 3)},
  };
  for (const auto& c : refused)
    EXPECT_FALSE(read_png_header(c.bytes)) << c.what;
}

TEST(PngDecode, BytesThatAreNoPictureDecodeToNothing) {
  EXPECT_FALSE(decode_png(header(16, 16, 8, 6)));
  EXPECT_FALSE(decode_png({}));
}

}  // namespace
}  // namespace hostkit
