// A device that reports every write as whole but stores it altered: the checks of what a
// save wrote must catch it, whichever part of the file it hits, so the save fails with a
// reason, leaves nothing at its path, and the workbook stays as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/FileOps.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::workbook {
namespace {

namespace fs = std::filesystem;
using platform::fault::Lie;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LyingDevice, EverySaveCheckCatchesWhatTheDeviceAltered) {
  // Calls are counted from the save's CreateNew (1); a small package without formulas
  // (whose workbook part is copied as it is) is written in two pieces: everything up to
  // the end of the edited sheet's data (2), the rest (3). A compound file is written as
  // the header (2), each large stream and its padding, the mini stream, the directory,
  // the mini FAT, the FAT and the DIFAT; a flip alters the middle byte of each piece.
  const struct {
    const char* what;
    const char* fixture;
    bool edit;
    long fromCall;
    long lastCall;  // 0: every call from fromCall on lies
    Lie how;
    const char* reason;  // the start of the reason, which names the check that caught it
  } cases[] = {
      {"xlsx: the edited sheet's compressed bytes (the sheet is the first entry)",
       "xlsx/gnumeric.xlsx", true, 2, 0, Lie::Flip,
       "written zip entry does not inflate to its content"},
      {"xlsx: the edited sheet's last compressed byte left out", "xlsx/gnumeric.xlsx", true, 2, 0,
       Lie::Drop, "cannot read back the file"},
      {"xlsx: an entry copied raw before the edited sheet", "xlsx/gaps.xlsx", true, 2, 0, Lie::Flip,
       "written package:"},
      {"xlsx: the entries and central directory after the edited sheet", "xlsx/gaps.xlsx", true, 3,
       0, Lie::Flip, "written package:"},
      // A small package is read back whole once it is finished, before its entries are
      // checked: a file shorter than what was written to it fails that read.
      {"xlsx: the end of the central directory left out", "xlsx/gaps.xlsx", true, 3, 0, Lie::Drop,
       "cannot read back the file"},
      {"xlsx: a save without a change, copied whole", "xlsx/hand.xlsx", false, 2, 0, Lie::Flip,
       "written package: copied bytes differ"},
      {"xls: the compound-file header", "xls/xlwt_cells.xls", true, 2, 0, Lie::Flip,
       "written workbook:"},
      {"xls: the Workbook stream", "xls/xlwt_cells.xls", true, 3, 0, Lie::Flip,
       "written workbook:"},
      {"xls: every piece one byte short", "xls/lo_cells.xls", true, 2, 0, Lie::Drop,
       "written workbook:"},
      {"xls: the FAT at the end left short", "xls/lo_cells.xls", false, 6, 0, Lie::Drop,
       "written workbook:"},
      // Bytes no chain leads to: only the comparison of the whole file finds them.
      {"xls: an unused FAT entry (the FAT is the last piece)", "xls/xlwt_cells.xls", false, 5, 0,
       Lie::Flip, "written workbook: file differs from the bytes written"},
      {"xls: unused entries of the mini FAT and the FAT", "xls/vba_storages.xls", false, 9, 0,
       Lie::Flip, "written workbook: file differs from the bytes written"},
      {"xls: an unused entry of the DIFAT sector", "xls/big_v4.xls", false, 7, 0, Lie::Flip,
       "written workbook: file differs from the bytes written"},
      {"xls: the padding after a stream's last sector alone", "xls/lo_rows.xls", false, 4, 4,
       Lie::Flip, "written workbook: file differs from the bytes written"},
      {"xls: an unused DIFAT slot of the header alone", "xls/xlwt_cells.xls", true, 2, 2, Lie::Flip,
       "written workbook: file differs from the bytes written"},
  };
  const fs::path folder =
      fs::temp_directory_path() / ("lying-device-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path workbook = folder / fs::path(c.fixture).filename();
    fs::copy_file(std::string(TESSALY_FIXTURES_DIR) + "/" + c.fixture, workbook,
                  fs::copy_options::overwrite_existing);
    const std::string before = ReadBytes(workbook);
    const fs::path saved = folder / ("saved" + workbook.extension().string());
    WorkbookSession session;
    ASSERT_TRUE(session.StartApplication());
    ASSERT_TRUE(session.AttachWorkbooks());
    ASSERT_TRUE(session.OpenWorkbook(workbook));
    session.SelectSheet(1);
    session.SetRangeStart("A2");
    session.SetRangeEnd("A2");
    if (c.edit) {
      ASSERT_TRUE(session.WriteRangeValue("written on a lying device"));
    }
    platform::fault::LieFromCall(c.fromCall, c.how, c.lastCall);
    const bool ok = session.SaveWorkbookAs(saved);
    platform::fault::Reset();
    EXPECT_FALSE(ok);
    EXPECT_EQ(session.LastFailureReason().rfind(c.reason, 0), 0u) << session.LastFailureReason();
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_EQ(ReadBytes(workbook), before);
    // The same save on an honest device succeeds: the lie, not the workbook, failed it.
    EXPECT_TRUE(session.SaveWorkbookAs(saved)) << session.LastFailureReason();
    fs::remove(saved);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tessaly::workbook
