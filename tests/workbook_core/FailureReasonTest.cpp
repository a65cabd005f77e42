// Why a workbook could not be opened, written or saved, as the session tells it over
// the real engines: the reasons the command-line program shows a user.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "workbook/WorkbookSession.h"

namespace tessaly::workbook {
namespace {

namespace fs = std::filesystem;

// Fixture paths hang off a directory that the build defines as a macro; subfolders such as "bad/"
// are part of the name passed in.
std::string Fixture(const std::string& name) {
  return std::string(TESSALY_FIXTURES_DIR) + "/" + name;
}

// A file that cannot be opened yields an empty string here, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The package with a wrong CRC-32 for the entry `name`, in its local header and its
// central record alike, so only the content gives it away.
std::string WithWrongCrc(std::string zip, const std::string& name) {
  // The third byte of the signature tells the two record layouts apart: a local header (PK\3\4)
  // has its name at offset 30 and its CRC at 14, a central record (PK\1\2) has them at 46 and 16.
  for (const char* signature : {"PK\3\4", "PK\1\2"}) {
    const std::size_t nameAt = signature[2] == 3 ? 30 : 46;
    const std::size_t crcAt = signature[2] == 3 ? 14 : 16;
    // The search resumes one byte after each hit. Signature bytes can also turn up by chance in
    // compressed data, which the name comparison filters out.
    for (std::size_t at = zip.find(signature); at != std::string::npos;
         at = zip.find(signature, at + 1)) {
      // Flipping one bit changes the CRC whatever its value was; flipping it again would restore
      // it, so each record must be altered once.
      if (zip.compare(at + nameAt, name.size(), name) == 0) zip[at + crcAt] ^= 1;
    }
  }
  return zip;
}

// A default-built session, started and attached, so a test can call OpenWorkbook at once.
struct Session {
  WorkbookSession session;
  Session() {
    session.StartApplication();
    session.AttachWorkbooks();
  }
};

TEST(FailureReason, TellsWhyAWorkbookCannotBeOpened) {
  // The process id keeps test processes that run side by side out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("reasons-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string fifo = (folder / "fifo.xlsx").string();
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
  // of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // session reads the file.
  std::ofstream(folder / "crc.xlsx", std::ios::binary)
      << WithWrongCrc(ReadBytes(Fixture("bad/intact.xlsx")), "xl/worksheets/sheet1.xml");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {Fixture("bad/encrypted.xlsx"), "encrypted package"},
      {Fixture("bad/filepass.xls"), "encrypted workbook"},
      {Fixture("bad/biff5.xls"), "BIFF5 workbook"},
      {Fixture("xls/refuse_biff5_workbook.xls"), "BIFF5 workbook"},
      {Fixture("bad/dual.xls"), "dual-format workbook"},
      {Fixture("xls/refuse_both_streams.xls"), "dual-format workbook"},
      {Fixture("bad/text.xls"), "not a zip package or compound file"},
      {Fixture("bad/not-a-package.xlsx"), "no package relationships"},
      {(folder / "crc.xlsx").string(), "zip entry CRC mismatch at offset 2061"},
      {fifo, "not a regular file"},
      {(folder / "missing.xlsx").string(), "cannot open the file: No such file or directory"},
  };
  for (const auto& c : cases) {
    // A new session for each case, so a reason left by the case before cannot pass for this one.
    Session s;
    EXPECT_FALSE(s.session.OpenWorkbook(c.path)) << c.path;
    EXPECT_EQ(s.session.LastFailureReason(), c.reason) << c.path;
  }
  fs::remove_all(folder);
}

// Every hostile input the engines refuse says something, never the empty text.
TEST(FailureReason, EveryRefusedBadInputHasAReason) {
  for (const auto& entry : fs::recursive_directory_iterator(Fixture("bad"))) {
    if (!entry.is_regular_file()) continue;
    Session s;
    if (!s.session.OpenWorkbook(entry.path().string())) {
      EXPECT_FALSE(s.session.LastFailureReason().empty()) << entry.path();
    } else {
      // The folder may hold files that do open; for those the reason must be empty.
      EXPECT_EQ(s.session.LastFailureReason(), "") << entry.path();
    }
  }
}

TEST(FailureReason, TellsWhyACellCannotBeWrittenAndIsForgottenAfterASuccess) {
  const struct {
    const char* fixture;
    const char* cell;
    const char* reason;
  } cases[] = {
      {"xlsx/formulas.xlsx", "C2", "shared formula anchor"},
      {"xlsx/formulas.xlsx", "D2", "cell inside an array formula"},
      {"xls/lo_cells.xls", "B3", "shared formula anchor"},
  };
  for (const auto& c : cases) {
    Session s;
    ASSERT_TRUE(s.session.OpenWorkbook(Fixture(c.fixture))) << c.fixture;
    // The sheet comes before the range, because a range is built on the sheet that is current when
    // its end is set.
    s.session.SelectSheet(1);
    s.session.SetRangeStart(c.cell);
    s.session.SetRangeEnd(c.cell);
    EXPECT_FALSE(s.session.WriteRangeValue("x")) << c.fixture << " " << c.cell;
    EXPECT_EQ(s.session.LastFailureReason(), c.reason) << c.fixture << " " << c.cell;
    // A1:B1 spans two cells, so this write is refused for another cause and its reason must
    // replace the one above.
    s.session.SetRangeStart("A1");
    s.session.SetRangeEnd("B1");
    EXPECT_FALSE(s.session.WriteRangeValue("x"));
    EXPECT_EQ(s.session.LastFailureReason(), "range of more than one cell");
    // The start is still A1, so moving the end alone makes the range a single cell again.
    s.session.SetRangeEnd("A1");
    EXPECT_TRUE(s.session.WriteRangeValue("x")) << c.fixture;
    EXPECT_EQ(s.session.LastFailureReason(), "") << c.fixture;
  }
}

}  // namespace
}  // namespace tessaly::workbook
