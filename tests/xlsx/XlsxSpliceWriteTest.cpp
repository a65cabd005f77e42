// Saving an edit of a large sheet by splicing its deflate stream: the sheet XML is
// exactly what compressing the whole sheet again gives, and the old compressed bytes
// away from the change are kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/xlsx/XlsxTestFiles.h"
#include "workbook/xlsx/DeflateBlocks.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::workbook {
namespace {

using testing::ReadPackage;
using testing::TempDir;

constexpr const char* kSheet = "xl/worksheets/sheet1.xml";

std::string Edit(const std::string& in, const std::string& out, const char* cell,
                 const std::string& text) {
  OpenResult opened = OpenXlsxFile(in);
  if (!opened.file || !opened.file->WriteCell(1, *ParseCellAddress(cell, kXlsxGrid), text) ||
      !opened.file->SaveAs(out))
    return "";
  return out;
}

// The compressed data of an entry (after its 30-byte local header and name).
std::string EntryData(const testing::StoredEntry& e, const std::string& name) {
  return e.raw.substr(30 + name.size());
}

TEST(XlsxSpliceWrite, SplicedSheetIsTheWholeRecompressionsXmlAndKeepsTheOldBlocks) {
  TempDir dir;
  const std::string deflated =
      testing::WriteBytes(dir / "large.xlsx", testing::LargeSheetPackage(false));
  // A stored sheet has no blocks to keep: its edit is compressed whole, as before.
  const std::string stored =
      testing::WriteBytes(dir / "large-stored.xlsx", testing::LargeSheetPackage(true));
  auto source = ReadPackage(deflated);
  const std::string oldData = EntryData(source[kSheet], kSheet);
  const struct {
    const char* cell;
    const char* text;
    std::vector<double> kept;  // places in the old compressed data (as shares of it) still there
  } cases[] = {
      {"A1", "首格", {0.5, 0.9}},
      {"A20", "inside the first window", {0.5, 0.9}},
      {"B4000", "middle & <more>", {0.1, 0.9}},
      {"A4000", "12345", {0.1, 0.9}},
      {"C7990", "inside the last window", {0.1, 0.5}},
      {"C8000", "", {0.1, 0.5}},                 // the last cell, emptied
      {"A8001", "a new row at the end", {0.5}},  // widens <dimension> at the top too
      {"D4000", "a new column", {0.9}},          // likewise
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const std::string id = std::to_string(n++);
    const std::string spliced = Edit(deflated, dir / ("spliced" + id + ".xlsx"), c.cell, c.text);
    const std::string whole = Edit(stored, dir / ("whole" + id + ".xlsx"), c.cell, c.text);
    ASSERT_FALSE(spliced.empty());
    ASSERT_FALSE(whole.empty());
    auto written = ReadPackage(spliced);
    auto expected = ReadPackage(whole);
    ASSERT_EQ(written.size(), source.size());
    ASSERT_FALSE(written[kSheet].content.empty());
    EXPECT_TRUE(written[kSheet].content == expected[kSheet].content);
    EXPECT_NE(written[kSheet].content, source[kSheet].content);
    const std::string newData = EntryData(written[kSheet], kSheet);
    for (const double at : c.kept) {
      const std::string piece = oldData.substr(static_cast<std::size_t>(at * oldData.size()), 256);
      EXPECT_NE(newData.find(piece), std::string::npos) << "old data at " << at;
    }
    for (const auto& [name, entry] : source) {
      if (name != kSheet) {
        EXPECT_EQ(written[name].raw, entry.raw) << name;
      }
    }
  }
}

// An edit near the top is spliced without reading the sheet past a window after it, yet
// the whole written sheet is checked: a fault far below the edit still stops the save.
TEST(XlsxSpliceWrite, FaultFarBelowTheEditStopsTheSave) {
  TempDir dir;
  const struct {
    const char* what;
    const char* lastRows;
  } faults[] = {
      {"rows out of order", "<row r=\"3\"/>"},
      {"cells out of order", "<row r=\"9000\"><c r=\"B9000\"/><c r=\"A9000\"/></row>"},
      {"unclosed row", "<row r=\"9000\"><c r=\"A9000\"><v>1</v></c>"},
      {"unknown entity",
       "<row r=\"9000\"><c r=\"A9000\" t=\"inlineStr\"><is><t>&bad;</t></is></c></row>"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    const std::string in =
        testing::WriteBytes(dir / "faulty.xlsx", testing::LargeSheetPackage(false, f.lastRows));
    const std::string out = dir / "out.xlsx";
    EXPECT_EQ(Edit(in, out, "B20", "x"), "");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// The producers' own deflate streams, of many blocks: an edit in the middle of the sheet
// is spliced between blocks kept as they were, and the sheet inflated from the written
// file is the XML that compressing the whole edited sheet again gives.
TEST(XlsxSpliceWrite, ProducersStreamsAreSplicedInTheMiddle) {
  TempDir dir;
  int n = 0;
  const struct {
    const char* cell;
    const char* text;
    std::vector<double> kept;
  } edits[] = {
      {"B2500", "中间 & <新的>", {0.1, 0.9}},  // over a text (a shared string in some)
      {"C2501", "98765.5", {0.1, 0.9}},        // over a number
      {"F2502", "a new column", {0.9}},        // widens <dimension> at the top too
  };
  for (const char* file : {"large-libreoffice.xlsx", "large-openpyxl.xlsx", "large-xlsxwriter.xlsx",
                           "large-gnumeric.xlsx"}) {
    SCOPED_TRACE(file);
    const std::string in = testing::XlsxFixture(file);
    auto source = ReadPackage(in);
    const std::string& oldData = source[kSheet].data;
    const auto blocks = xlsx::IndexDeflateStream(oldData);
    ASSERT_TRUE(blocks);
    ASSERT_GE(blocks->blocks.size(), 3u) << "the edit is to lie between kept blocks";
    // The same package with the sheet stored, whose edit is compressed whole.
    std::vector<testing::PackEntry> entries = testing::FixtureEntries(file);
    for (testing::PackEntry& e : entries) e.stored = e.name == kSheet;
    const std::string stored =
        testing::WriteBytes(dir / (std::string("stored-") + file), testing::BuildZip(entries));
    for (const auto& c : edits) {
      SCOPED_TRACE(c.cell);
      const std::string id = std::to_string(n++);
      const std::string spliced = Edit(in, dir / ("spliced" + id + ".xlsx"), c.cell, c.text);
      const std::string whole = Edit(stored, dir / ("whole" + id + ".xlsx"), c.cell, c.text);
      ASSERT_FALSE(spliced.empty());
      ASSERT_FALSE(whole.empty());
      auto written = ReadPackage(spliced);
      const std::string expected = ReadPackage(whole)[kSheet].content;
      ASSERT_NE(expected, source[kSheet].content);
      EXPECT_TRUE(written[kSheet].content == expected);
      for (const double at : c.kept) {
        const std::string piece =
            oldData.substr(static_cast<std::size_t>(at * oldData.size()), 256);
        EXPECT_NE(written[kSheet].data.find(piece), std::string::npos) << "old data at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace tessaly::workbook
