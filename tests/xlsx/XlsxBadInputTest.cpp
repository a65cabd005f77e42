// Damaged, lying and hostile packages: opening fails cleanly (or the cell is not
// written), and nothing is left at the save path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/FileOps.h"
#include "tests/support/TempDir.h"
#include "tests/xlsx/XlsxTestFiles.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::workbook {
namespace {

using testing::BuildZip;
using testing::FixtureEntries;
using testing::PackEntry;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using testing::XlsxFixture;

const CellRef kB2{1, 1};

// Any failure of access counts as absent, not only a missing file.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// hand.xlsx with one entry's content replaced (or its declared size changed).
std::string HandWith(const std::string& name, const std::string& content, long long declared = -1) {
  // Empty content keeps the entry's own, so a part cannot be emptied this way, and a name no entry
  // has leaves the contents as they were. With the default of -1 the package still has to open, as
  // the hostile-package test asserts for its rebuilt copy.
  std::vector<PackEntry> entries = FixtureEntries("hand.xlsx");
  for (PackEntry& e : entries) {
    if (e.name != name) continue;
    if (!content.empty()) e.content = content;
    e.declaredSize = declared;
  }
  return BuildZip(entries);
}

// Offset of the central directory record of `name`.
std::size_t CentralRecord(const std::string& zip, const std::string& name) {
  // A central record is 46 fixed bytes followed by the entry's name. The signature bytes may also
  // turn up by chance in compressed data, so the name is compared as well. Only name.size() bytes
  // are compared: a name that begins an earlier entry's name would find that entry instead.
  for (std::size_t at = zip.find("PK\1\2"); at != std::string::npos;
       at = zip.find("PK\1\2", at + 1))
    if (zip.compare(at + 46, name.size(), name) == 0) return at;
  return std::string::npos;
}

TEST(XlsxBadInput, EveryTruncationFailsToOpen) {
  TempDir dir;
  const std::string bytes = ReadBytes(XlsxFixture("hand.xlsx"));
  // Lengths run from 0 to one byte short of the end, so the whole file, which does open, is left
  // out.
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    const std::string path = WriteBytes(dir / "cut.xlsx", bytes.substr(0, len));
    EXPECT_FALSE(OpenXlsxFile(path).file) << len;
  }
}

TEST(XlsxBadInput, LyingAndHostilePackagesDoNotOpen) {
  TempDir dir;
  const std::string good = ReadBytes(XlsxFixture("hand.xlsx"));
  const std::string sheet = "xl/worksheets/sheet1.xml";
  const std::size_t central = CentralRecord(good, sheet);
  ASSERT_NE(central, std::string::npos);
  // Sizes in the record are little-endian. Only the low two of the four bytes are read, which
  // holds while the fixture's sheet is below 64 KiB, compressed or not. The casts keep a byte of
  // 0x80 or more from turning negative.
  const unsigned usize = static_cast<unsigned char>(good[central + 24]) |
                         (static_cast<unsigned char>(good[central + 25]) << 8);
  const unsigned csize = static_cast<unsigned char>(good[central + 20]) |
                         (static_cast<unsigned char>(good[central + 21]) << 8);
  // Entity b comes to 6 * 10 = 60 letters, so the case turns on entities being declared, not on a
  // large expansion.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE workbook [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
      "\"&a;&a;&a;&a;&a;&a;\">]>"
      "<workbook "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets><sheet "
      "name=\"&b;\"/></sheets></workbook>";
  // 64 MiB of spaces, against the 4096 and 2000 bytes the two bomb cases declare for it.
  const std::string bombSheet =
      "<worksheet><sheetData>" + std::string(64u << 20, ' ') + "</sheetData></worksheet>";
  // The patches on `central` use the record's fixed offsets: CRC at 16, compressed size at 20,
  // uncompressed size at 24, local header offset at 42. The end record is 22 bytes when the
  // archive has no comment, as these offsets require, so its directory offset (byte 16) lies at
  // size - 6 and the low byte of its total entry count (byte 10) at size - 12.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"central size smaller", testing::WithLe32(good, central + 24, usize - 1)},
      {"central size larger", testing::WithLe32(good, central + 24, usize + 1000)},
      {"compressed size larger", testing::WithLe32(good, central + 20, csize + 1)},
      {"compressed size huge", testing::WithLe32(good, central + 20, 0x7FFFFFFF)},
      {"CRC wrong", testing::WithLe32(good, central + 16, 0x12345678)},
      {"local offset wrong", testing::WithLe32(good, central + 42, 7)},
      {"directory offset wrong", testing::WithLe32(good, good.size() - 6, 0)},
      {"entry count wrong",
       good.substr(0, good.size() - 12) + '\x7f' + good.substr(good.size() - 11)},
      {"bomb: inflates past its declared size", HandWith(sheet, bombSheet, 4096)},
      {"bomb in a small part", HandWith("xl/styles.xml", bombSheet, 2000)},
      {"DTD with entities in the workbook part", HandWith("xl/workbook.xml", laughs)},
      {"DTD in the sheet",
       HandWith(sheet,
                "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY x \"y\">]><worksheet/>")},
      {"DTD in the shared strings", HandWith("xl/sharedStrings.xml", "<!DOCTYPE sst><sst/>")},
      {"no workbook part", HandWith("xl/workbook.xml", "<other/>")},
      {"relationships not XML", HandWith("_rels/.rels", "<Relationships")},
      {"compound file",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(2048, '\0')},
      {"empty file", ""},
  };
  // The package rebuilt without a change opens, so each case fails for its own fault.
  const std::string rebuilt = WriteBytes(dir / "rebuilt.xlsx", HandWith(sheet, ""));
  ASSERT_TRUE(OpenXlsxFile(rebuilt).file);
  for (const auto& c : cases) {
    const std::string path = WriteBytes(dir / "bad.xlsx", c.bytes);
    OpenResult opened = OpenXlsxFile(path);
    EXPECT_FALSE(opened.file) << c.what;
    EXPECT_FALSE(opened.error.description.empty()) << c.what;
  }
  // A path with no file, then a directory in place of a file.
  EXPECT_FALSE(OpenXlsxFile(dir / "none.xlsx").file);
  EXPECT_FALSE(OpenXlsxFile(dir.Path()).file);
}

TEST(XlsxBadInput, MalformedSheetIsNeitherWrittenNorSaved) {
  TempDir dir;
  const std::string head =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  const std::string tail = "</sheetData></worksheet>";
  const std::string sheets[] = {
      head + "<row r=\"3\"/><row r=\"2\"/>" + tail,                   // rows out of order
      head + "<row r=\"1\"><c r=\"C1\"/><c r=\"B1\"/></row>" + tail,  // cells out of order
      head + "<row r=\"1\"><c r=\"A2\"/></row>" + tail,               // a cell of another row
      head + "<row r=\"1\"></row><row r=\"5\"><c r=\"A5\"><v>1</v></c>" + tail,  // unclosed row
      head + "<row r=\"1\"/>" + tail + "<worksheet/>",                           // two roots
      head + "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>&bad;</t></is></c></row>" + tail,
      "<worksheet><dimension ref=\"A1\"/></worksheet>",  // no sheetData
  };
  for (const std::string& xml : sheets) {
    const std::string path =
        WriteBytes(dir / "bad.xlsx", HandWith("xl/worksheets/sheet1.xml", xml));
    OpenResult opened = OpenXlsxFile(path);
    const std::string out = dir / "out.xlsx";
    // The fault may come to light at the open, at the write or at the save, and the test does not
    // say which. It fixes only that a save after an accepted write is refused, and that no output
    // file appears on any of the three ways.
    if (opened.file && opened.file->WriteCell(1, kB2, "x")) {
      EXPECT_FALSE(opened.file->SaveAs(out)) << xml;
    }
    EXPECT_FALSE(Exists(out)) << xml;
  }
  // The same package with a sound sheet is written: one with a byte order mark, one
  // whose sheetData is an empty element.
  for (const std::string& xml :
       {"\xEF\xBB\xBF" + head + "<row r=\"1\"/>" + tail,
        std::string("<x:worksheet xmlns:x=\"s\"><x:sheetData/></x:worksheet>")}) {
    OpenResult sound =
        OpenXlsxFile(WriteBytes(dir / "good.xlsx", HandWith("xl/worksheets/sheet1.xml", xml)));
    ASSERT_TRUE(sound.file);
    const std::string out = dir / "good-out.xlsx";
    // The first pass leaves this file behind; with it removed, the read below can only see what
    // this pass saved.
    std::filesystem::remove(out);
    ASSERT_TRUE(sound.file->WriteCell(1, kB2, "x") && sound.file->SaveAs(out)) << xml;
    EXPECT_EQ(OpenXlsxFile(out).file->ReadCell(1, kB2), "x");
  }
}

TEST(XlsxBadInput, EveryFailingFileStepLeavesNothing) {
  TempDir dir;
  for (const char* file : {"hand.xlsx", "formulas.xlsx"}) {
    OpenResult opened = OpenXlsxFile(XlsxFixture(file));
    ASSERT_TRUE(opened.file);
    // Written once, then saved again and again from the same workbook, so a failed save must not
    // lose the pending edit.
    ASSERT_TRUE(opened.file->WriteCell(1, CellRef{5, 1}, "x"));
    const std::string out = dir / "out.xlsx";
    // Fails the first file call, then the second, and so on, until the save makes fewer calls than
    // n. If a save takes 12 calls, n = 1 to 12 must each fail and n = 13 succeeds with a count of
    // 12. A success with a count of n or more would mean that a failed call went unnoticed.
    for (long n = 1;; ++n) {
      platform::fault::FailAtCall(n, n % 2 ? ENOSPC : EIO);
      const bool saved = static_cast<bool>(opened.file->SaveAs(out));
      // Read before Reset, so that the count is the save's own.
      const long calls = platform::fault::CallCount();
      platform::fault::Reset();
      if (saved) {
        EXPECT_LT(calls, n) << "the save succeeded though call " << n << " failed";
        break;
      }
      EXPECT_FALSE(Exists(out)) << file << " call " << n;
      // Ends the loop should no save ever succeed.
      ASSERT_LT(n, 1000);
    }
    EXPECT_EQ(OpenXlsxFile(out).file->ReadCell(1, CellRef{5, 1}), "x");
    std::filesystem::remove(out);
  }
}

}  // namespace
}  // namespace tessaly::workbook
