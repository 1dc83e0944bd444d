#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kivo::e2e {

// A test with a fresh folder of its own for the program's configuration and files.
class TempHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(home_, error);
  }

  std::filesystem::path home_;
};

}  // namespace kivo::e2e
