/*
 * Serves the embedded start page under Fontconfig configurations of the test's own and looks at
 * which families its styles still name. Each round writes a configuration file, makes it current
 * for the whole process and then builds a new provider, so the configuration must be in place
 * before the page is requested. The first round has no fonts at all, the second a single one that
 * goes by the name Roboto.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "manifest/embedded_asset_provider.h"
#include "src/start_page/system_font_lists.h"
#include "tests/support/first_listed_font.h"

namespace kivo::start_page {
namespace {

namespace fs = std::filesystem;

class ServedFontListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs that happen at the same time out of each other's folders.
    folder = fs::temp_directory_path() / ("kivo-font-lists-" + std::to_string(::getpid()));
    fs::create_directories(folder / "fonts");
    fs::create_directories(folder / "cache");
  }
  void TearDown() override {
    // Lets go of the test's configuration before its files are deleted.
    FcConfigSetCurrent(nullptr);
    // With an error code remove_all doesn't throw for file system errors, so a failed cleanup
    // can't fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Makes a configuration of the test's own current: the fonts of its folder and nothing
  // else; a font file may be given a family name when it is scanned.
  void use_configuration(const std::string& renamed_to) {
    const fs::path file = folder / "fonts.conf";
    // The stream is a temporary that closes when the statement ends, so the file is complete
    // before Fontconfig parses it. renamed_to goes into the XML as it is and must hold no markup
    // characters.
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>"
                        << (folder / "fonts").string() << "</dir>\n<cachedir>"
                        << (folder / "cache").string() << "</cachedir>\n"
                        << (renamed_to.empty()
                                ? std::string()
                                : "<match target=\"scan\"><edit name=\"family\" mode=\"assign\">"
                                  "<string>" +
                                      renamed_to + "</string></edit></match>\n")
                        << "</fontconfig>\n";
    FcConfig* config = FcConfigCreate();
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue),
              FcTrue);
    ASSERT_EQ(FcConfigBuildFonts(config), FcTrue);
    ASSERT_EQ(FcConfigSetCurrent(config), FcTrue);
    FcConfigDestroy(config);  // the current configuration holds its own reference
  }

  static std::string served_start_page() {
    const auto assets =
        with_system_font_lists(std::make_shared<const manifest::EmbeddedAssetProvider>(
            manifest::assemble_embedded_asset_record()));
    const auto page = assets->get_asset("/index.html");
    return page ? std::string(page->begin(), page->end()) : std::string();
  }

  fs::path folder;
};

TEST_F(ServedFontListsTest, TheStartPageNamesOnlyTheFamiliesTheConfigurationHas) {
  // Looked up before the test's own configuration, which starts without fonts, replaces the
  // current one.
  const fs::path font = test::first_listed_font(FC_FILE);
  use_configuration("");
  EXPECT_NE(served_start_page().find("font-family: sans-serif;"), std::string::npos);

  if (font.empty()) GTEST_SKIP() << "no font file on this system";
  fs::copy_file(font, folder / "fonts" / font.filename());
  // The scan rule assigns the name, so whichever font file was copied counts as Roboto.
  use_configuration("Roboto");
  const std::string page = served_start_page();
  // This check also guards the next one, since an empty page would lack Segoe UI as well.
  EXPECT_NE(page.find("font-family: Roboto, sans-serif;"), std::string::npos);
  EXPECT_EQ(page.find("Segoe UI"), std::string::npos);
}

}  // namespace
}  // namespace kivo::start_page
