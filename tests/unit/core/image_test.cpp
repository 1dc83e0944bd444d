/*
 * Checks that one image reader turns each accepted JSON form into the same pixels and refuses the
 * rest with a telling error. A fixture writes a real PNG and a false one to the temporary folder,
 * and a resource table supplies an image and a resource of another kind. The same 2 x 1 picture
 * goes in by id, path, PNG bytes and raw pixels, so one set of expectations serves all four.
 */
#include "framework/core/image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/support/png_writer.h"

namespace hostkit {
namespace {

// A 2 x 1 picture: an opaque red pixel and a half-transparent blue one.
const std::vector<std::uint8_t> PIXELS = {255, 0, 0, 255, 0, 0, 255, 128};

// Gives a JSON array of numbers, one per byte, and not the library's separate binary type.
nlohmann::json json_bytes(const std::vector<std::uint8_t>& bytes) {
  return nlohmann::json(bytes);
}

// A resource that is found under its id but has the wrong kind, to tell that refusal from an
// unknown id.
struct MenuLike final : Resource {
  static constexpr std::string_view KIND = "menu";
  std::string_view kind() const override { return KIND; }
};

class ImageArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    png = kivo::testing::encode_png(PIXELS, 2, 1);
    path = std::filesystem::temp_directory_path() /
           ("hostkit-image-test-" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The name ends in .png but the content starts like a GIF, so a reader that went by the
    // extension would not give the expected error.
    not_png = std::filesystem::temp_directory_path() / "hostkit-image-test-not-a.png";
    std::ofstream(not_png) << "GIF89a";
  }
  void TearDown() override {
    std::filesystem::remove(path);
    std::filesystem::remove(not_png);
  }

  std::vector<std::uint8_t> png;
  std::filesystem::path path;
  std::filesystem::path not_png;
};

TEST_F(ImageArguments, EveryFormOfAnImageArgumentGivesThePixelsOrAClearError) {
  ResourceTable table;
  const ResourceId image =
      *table.add(std::make_shared<ImageResource>(OwnedRgbaImage{PIXELS, 2, 1}));
  const ResourceId menu = *table.add(std::make_shared<MenuLike>());

  // The JSON type picks the form: a number is a resource id, a string a path, an array PNG bytes,
  // and an object raw pixels with their size.
  const std::vector<std::pair<std::string, nlohmann::json>> accepted = {
      {"resource id", image},
      {"path", path.string()},
      {"PNG bytes", json_bytes(png)},
      {"pixels", {{"rgba", json_bytes(PIXELS)}, {"width", 2}, {"height", 1}}},
  };
  for (const auto& [what, value] : accepted) {
    auto read = image_from_json(table, value);
    ASSERT_TRUE(read) << what << ": " << read.error();
    EXPECT_EQ(read->rgba, PIXELS) << what;
    EXPECT_EQ(read->width, 2u) << what;
    EXPECT_EQ(read->height, 1u) << what;
  }

  // Half the file keeps the PNG signature but loses the rest, so looking at the first bytes alone
  // is not enough to accept it.
  auto cut_png = png;
  cut_png.resize(png.size() / 2);
  // Sizes count four bytes a pixel: 2 x 2 needs 16 and the picture has 8. The 65536 x 65536 case
  // guards against overflow: in 32 bits that product wraps to 0, which would agree with the empty
  // pixel array.
  const std::vector<std::tuple<std::string, nlohmann::json, std::string>> refused = {
      {"unknown id", 4242, "resource id 4242 not found"},
      {"id of a menu", menu, "not `image`"},
      {"missing file", (path.string() + ".gone"), "failed to read image file"},
      {"file of another format", not_png.string(), "only PNG is supported"},
      {"cut PNG bytes", json_bytes(cut_png), "only PNG is supported"},
      {"byte out of range", nlohmann::json::array({137, 80, 256}), "element 256"},
      {"negative byte", nlohmann::json::array({-1}), "element -1"},
      {"pixels short of the size",
       {{"rgba", json_bytes(PIXELS)}, {"width", 2}, {"height", 2}},
       "8 bytes of RGBA do not make an image of 2 x 2 pixels (16 bytes expected)"},
      {"no pixels",
       {{"rgba", nlohmann::json::array()}, {"width", 0}, {"height", 0}},
       "at least 1 x 1"},
      {"too many pixels",
       {{"rgba", nlohmann::json::array()}, {"width", 65536}, {"height", 65536}},
       "too large"},
      {"boolean", true, "expected an image"},
  };
  for (const auto& [what, value, error] : refused) {
    auto read = image_from_json(table, value);
    ASSERT_FALSE(read) << what;
    // Looks for a part of the message only, so the wording around it may change.
    EXPECT_NE(read.error().find(error), std::string::npos) << what << ": " << read.error();
  }
}

}  // namespace
}  // namespace hostkit
