// Every file of the bad-input folder (fuzzer findings included) through both engines
// directly, whatever its name says: open, read, write, save, reopen, as the fuzz targets
// do. A file either cannot be opened or survives the round trip; the sanitizer build
// catches any out-of-bounds read on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/EngineRoundTrip.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeSnapshot.h"
#include "workbook/xls/XlsWorkbook.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::testing {
namespace {

// Every file below the bad-input fixtures but the script that made them.
std::vector<std::string> BadInputFiles() {
  std::vector<std::string> files;
  const std::string root = std::string(TESSALY_FIXTURES_DIR) + "/bad/";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() != ".py") {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

void ExpectRoundTripsInBothEngines(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadBytes(file);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    TempDir folder;
    EXPECT_EQ(fuzz::RoundTrip(&workbook::OpenXlsFile, data, bytes.size(), ".xls", folder.Path()),
              "");
    EXPECT_EQ(fuzz::RoundTrip(&workbook::OpenXlsxFile, data, bytes.size(), ".xlsx", folder.Path()),
              "");
  }
}

TEST(EngineInput, BadFilesOpenCleanlyOrNotAtAllInBothEngines) {
  const std::vector<std::string> files = BadInputFiles();
  ASSERT_FALSE(files.empty());
  ExpectRoundTripsInBothEngines(files);
}

TEST(EngineInput, RefusedFilesGiveAReason) {
  struct Refused {
    const char* fixture;
    workbook::OpenResult (*open)(const std::string&);
  };
  for (const Refused& r :
       {Refused{"filepass.xls", &workbook::OpenXlsFile},
        Refused{"biff5.xls", &workbook::OpenXlsFile}, Refused{"dual.xls", &workbook::OpenXlsFile},
        Refused{"encrypted.xlsx", &workbook::OpenXlsFile},
        Refused{"encrypted.xlsx", &workbook::OpenXlsxFile},
        Refused{"not-a-package.xlsx", &workbook::OpenXlsxFile},
        Refused{"text.xls", &workbook::OpenXlsFile}}) {
    SCOPED_TRACE(r.fixture);
    const workbook::OpenResult result =
        r.open(std::string(TESSALY_FIXTURES_DIR) + "/bad/" + r.fixture);
    EXPECT_EQ(result.file, nullptr);
    EXPECT_FALSE(result.error.description.empty());
  }
  for (const char* intact : {"intact.xls", "intact-cfb.xls"}) {
    EXPECT_NE(workbook::OpenXlsFile(std::string(TESSALY_FIXTURES_DIR) + "/bad/" + intact).file,
              nullptr)
        << intact;
  }
  EXPECT_NE(workbook::OpenXlsxFile(std::string(TESSALY_FIXTURES_DIR) + "/bad/intact.xlsx").file,
            nullptr);
}

// Two sheets that lead to one sheet part: an edit of each must not be lost to the other
// (or the package is refused at open).
TEST(EngineInput, SheetsSharingOnePartKeepEveryEditOrAreRefused) {
  TempDir folder;
  const std::string saved = folder / "saved.xlsx";
  auto opened = workbook::OpenXlsxFile(std::string(TESSALY_FIXTURES_DIR) + "/bad/shared-part.xlsx");
  if (!opened.file) return;
  const bool first = static_cast<bool>(opened.file->WriteCell(1, {1, 0}, "first"));
  const bool second = static_cast<bool>(opened.file->WriteCell(2, {2, 0}, "second"));
  ASSERT_TRUE(opened.file->SaveAs(saved));
  auto reopened = workbook::OpenXlsxFile(saved);
  ASSERT_NE(reopened.file, nullptr);
  if (first) {
    EXPECT_EQ(reopened.file->ReadCell(1, {1, 0}), "first");
  }
  if (second) {
    EXPECT_EQ(reopened.file->ReadCell(2, {2, 0}), "second");
  }
}

}  // namespace
}  // namespace tessaly::testing
