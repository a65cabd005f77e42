/*
 * Compares RunDirectory with the parent folder of what /proc/self/exe links to, so the check needs
 * a mounted /proc.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/RunDirectory.h"

namespace tessaly::platform {
namespace {

TEST(RunDirectory, IsTheExecutablesFolderWithoutTrailingSlash) {
  const auto expected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(RunDirectory(), expected);
  EXPECT_NE(RunDirectory().back(), '/');
}

}  // namespace
}  // namespace tessaly::platform
