// Settings files that broke the reader or the writer (fuzzer findings): a key set in any
// of them reads back as set.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/SettingsRoundTrip.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeSnapshot.h"

namespace tessaly::testing {
namespace {

TEST(SettingsInput, AKeySetInABrokenFileReadsBack) {
  const std::string folder = std::string(TESSALY_FIXTURES_DIR) + "/bad/settings";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    TempDir work;
    const std::string file = work / "配置.ini";
    WriteBytes(file, ReadBytes(entry.path()));
    EXPECT_EQ(fuzz::SettingsRoundTrip(file), "");
  }
}

}  // namespace
}  // namespace tessaly::testing
