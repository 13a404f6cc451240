#pragma once

// A test in a folder of its own, made fresh under the system's temporary
// folder before it and removed with all it holds after it.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>
#include <string>

namespace test_support {

class ScratchFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "quiz_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
};

}  // namespace test_support
