// Splicing an edit from a resume point above it instead of from the sheet's start: the
// entry written is the one the splice from the start writes, byte for byte, and the
// splice starts at the point expected (or at the start where none may be used).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/xlsx/XlsxTestFiles.h"
#include "workbook/core/WorkbookFile.h"
#include "workbook/xlsx/ResumePoints.h"
#include "workbook/xlsx/SplicedSheet.h"
#include "workbook/xlsx/XlsxWorkbook.h"
#include "workbook/xlsx/ZipArchive.h"
#include "workbook/xlsx/ZipWriter.h"

namespace tessaly::workbook::xlsx {
namespace {

using testing::TempDir;

const std::string kSheet = "xl/worksheets/sheet1.xml";

struct SheetShape {
  int rows = 8000;
  bool rowNumbers = true;  // `r` on rows and cells; without, they follow one another
  std::string dimension;   // the `<dimension>` ref, none when empty
  int markupRow = 0;       // the row whose first cell holds `markup` (0: none)
  std::string markup;
};

// Rows of three cells, a number, a text and a number, about 130 bytes each.
std::string SheetXml(const SheetShape& shape) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  if (!shape.dimension.empty()) xml += "<dimension ref=\"" + shape.dimension + "\"/>";
  xml += "<sheetData>";
  std::uint32_t seed = 11;
  for (int r = 1; r <= shape.rows; ++r) {
    seed = seed * 1103515245u + 12345u;
    const std::string n = std::to_string(r);
    const auto ref = [&](const char* column) {
      return shape.rowNumbers ? std::string(" r=\"") + column + n + "\"" : std::string();
    };
    const std::string markup = r == shape.markupRow ? shape.markup : "";
    xml += "<row" + (shape.rowNumbers ? " r=\"" + n + "\"" : std::string()) + "><c" + ref("A") +
           "><v>" + std::to_string(seed >> 9) + "</v>" + markup + "</c><c" + ref("B") +
           " t=\"inlineStr\"><is><t>第" + std::to_string(seed) + "项</t></is></c><c" + ref("C") +
           "><v>" + std::to_string(seed % 77) + ".5</v></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

std::string Package(const std::filesystem::path& path, const SheetShape& shape) {
  std::vector<testing::PackEntry> entries = testing::FixtureEntries("openpyxl.xlsx");
  for (testing::PackEntry& e : entries)
    if (e.name == kSheet) e = testing::PackEntry{kSheet, SheetXml(shape)};
  return testing::WriteBytes(path, testing::BuildZip(entries));
}

std::unique_ptr<ZipArchive> OpenZip(const std::string& path) {
  auto file = OpenWorkbookInput(path);
  if (!file) return nullptr;
  auto zip = ZipArchive::Open(ReadableFile::Of(std::move(*file)));
  return zip ? std::move(*zip) : nullptr;
}

// The sheet's blocks and resume points, recorded as the open pass records them.
struct Indexed {
  BlockIndex blocks;
  SheetResume resume;
};
std::optional<Indexed> IndexSheet(const ZipArchive& zip, const ZipEntry& sheet,
                                  std::uint64_t spacing) {
  BlockRecorder recorder;
  ResumePointFinder finder(recorder, sheet.uncompressedSize, spacing);
  ZipEntryReader reader(zip, sheet);
  reader.RecordBlocks(&recorder);
  std::string_view chunk;
  ZipEntryReader::Status st;
  while ((st = reader.Next(&chunk)) == ZipEntryReader::Status::Data) finder.Feed(chunk);
  auto blocks = st == ZipEntryReader::Status::End ? recorder.Finish(sheet.crc) : std::nullopt;
  if (!blocks) return std::nullopt;
  SheetResume resume = finder.Finish(*blocks);
  return Indexed{std::move(*blocks), std::move(resume)};
}

struct Written {
  std::string data;     // the sheet entry's compressed data
  std::string content;  // inflated
  std::uint64_t startedAt = UINT64_MAX;
};
// The sheet alone, spliced with `edits` into a new package at `path`, from the resume
// points when given.
Written WriteSheet(const ZipArchive& zip, const ZipEntry& sheet, const Indexed& index,
                   const SheetResume* resume, const std::vector<CellEdit>& edits,
                   const std::string& path) {
  Written w;
  platform::OutputFile out;
  if (out.CreateNew(path) != 0) return w;
  ZipWriter writer(out);
  const bool begun = writer.BeginEntry(sheet);
  const auto outcome =
      begun ? WriteSplicedSheet(zip, sheet, index.blocks, resume, edits, writer, &w.startedAt)
            : std::nullopt;
  if (!outcome || !*outcome || !writer.Finish({}, {0})) return w;
  auto written = testing::ReadPackage(path);
  w.data = written[kSheet].data;
  w.content = written[kSheet].content;
  return w;
}

CellEdit TextEdit(std::uint32_t row, std::uint32_t column, const std::string& text) {
  CellEdit e;
  e.cell = {row, column};
  e.kind = CellEdit::Kind::Text;
  e.value = text;
  return e;
}

using Points = std::vector<ResumePoint>;
struct EditCase {
  const char* what;
  std::function<std::vector<CellEdit>(const Points&)> edits;
  int expectedPoint;  // the point the splice starts at: kStart, kLastPoint or its index
};
constexpr int kStart = -1;
constexpr int kLastPoint = -2;

// Every case's entry is the splice from the start's; `shape` the sheet's, `spacing` the
// points' (small, so that a small sheet has many).
void ExpectSameAsFromTheStart(const SheetShape& shape, std::uint64_t spacing,
                              const std::vector<EditCase>& cases, bool expectPoints) {
  TempDir dir;
  const std::string in = Package(dir / "in.xlsx", shape);
  const auto zip = OpenZip(in);
  ASSERT_TRUE(zip);
  const ZipEntry& sheet = zip->Entries()[*zip->Find(kSheet)];
  const auto index = IndexSheet(*zip, sheet, spacing);
  ASSERT_TRUE(index);
  const Points& points = index->resume.points;
  if (!expectPoints) {
    EXPECT_TRUE(points.empty());
  } else {
    ASSERT_GE(points.size(), 6u);
  }
  const std::string old = testing::ReadPackage(in)[kSheet].content;
  int n = 0;
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CellEdit> edits = c.edits(points);
    const std::string id = std::to_string(n++);
    const Written resumed =
        WriteSheet(*zip, sheet, *index, &index->resume, edits, dir / ("resumed" + id));
    const Written fromStart = WriteSheet(*zip, sheet, *index, nullptr, edits, dir / ("start" + id));
    ASSERT_FALSE(fromStart.content.empty());
    EXPECT_NE(fromStart.content, old);
    EXPECT_TRUE(resumed.content == fromStart.content);
    EXPECT_TRUE(resumed.data == fromStart.data);
    EXPECT_EQ(fromStart.startedAt, 0u);
    const std::uint64_t expected =
        c.expectedPoint == kStart ? 0
        : c.expectedPoint == kLastPoint
            ? points.back().blockOffset
            : points[static_cast<std::size_t>(c.expectedPoint)].blockOffset;
    EXPECT_EQ(resumed.startedAt, expected);
  }
}

std::uint32_t RowAfter(const Points& p, std::size_t point, std::uint32_t rows) {
  return p[point].row + rows;
}

TEST(XlsxSpliceResume, EditsBelowAResumePointAreSplicedFromItAsFromTheStart) {
  constexpr int kRows = 20000;  // a dozen deflate blocks or more
  const std::vector<EditCase> cases = {
      {"just after a point",
       [](const Points& p) { return std::vector{TextEdit(RowAfter(p, 2, 1), 1, "新")}; }, 2},
      {"in a point's own row, before the point",
       [](const Points& p) { return std::vector{TextEdit(p[3].row, 0, "x &amp; y")}; }, 2},
      {"above the first point", [](const Points&) { return std::vector{TextEdit(4, 1, "新")}; },
       kStart},
      {"the last row", [](const Points&) { return std::vector{TextEdit(kRows - 1, 2, "末")}; },
       kLastPoint},
      {"a new row at the end",
       [](const Points&) { return std::vector{TextEdit(kRows, 0, "新行")}; }, kLastPoint},
      {"a new column inside the dimension",
       [](const Points& p) { return std::vector{TextEdit(RowAfter(p, 4, 7), 3, "D")}; }, 4},
      {"a new column that widens the dimension",
       [](const Points& p) { return std::vector{TextEdit(RowAfter(p, 4, 7), 5, "F")}; }, kStart},
      {"two edits far apart",
       [](const Points& p) {
         return std::vector{TextEdit(RowAfter(p, 1, 3), 1, "一"),
                            TextEdit(RowAfter(p, 5, 2), 2, "二")};
       },
       1},
  };
  // The dimension leaves room for a row and a column more.
  const std::string dimension = "A1:D" + std::to_string(kRows + 10);
  for (const bool rowNumbers : {true, false}) {
    SCOPED_TRACE(rowNumbers ? "rows numbered" : "rows following one another");
    ExpectSameAsFromTheStart({kRows, rowNumbers, dimension, 0, ""}, 64u << 10, cases, true);
  }
}

// A row start tag inside a comment, CDATA or an instruction would number every row
// after it one too many (rows following one another) if it were taken for a row.
TEST(XlsxSpliceResume, MarkupThatMayHideARowLeavesNoPoint) {
  const std::vector<EditCase> cases = {
      {"middle", [](const Points&) { return std::vector{TextEdit(4000, 1, "新")}; }, kStart},
      {"last row", [](const Points&) { return std::vector{TextEdit(7999, 2, "末")}; }, kStart},
  };
  for (const char* markup : {"<!-- <row> -->", "<![CDATA[<row>]]>", "<?pi <row>?>"}) {
    SCOPED_TRACE(markup);
    ExpectSameAsFromTheStart({8000, false, "", 3, markup}, 64u << 10, cases, false);
  }
}

// What the splice from a point never reads is still checked in the written file: a
// fault above the point stops the save, and the sound sheet's edit is what compressing
// the whole edited sheet gives.
TEST(XlsxSpliceResume, TheWrittenSheetIsCheckedAboveThePointToo) {
  constexpr int kRows = 24000;  // past a point at the default spacing
  const struct {
    const char* what;
    int row;
    const char* markup;
  } faults[] = {
      {"unknown entity", 3, "<x>&bad;</x>"},
      {"unclosed element", 3, "<x>"},
  };
  TempDir dir;
  // Whether the save succeeded; the cell is written in any case.
  const auto edit = [&](const std::string& in, const std::string& out) {
    OpenResult opened = OpenXlsxFile(in);
    EXPECT_TRUE(opened.file && opened.file->WriteCell(1, {kRows - 1, 1}, "末行"));
    return opened.file && opened.file->SaveAs(out);
  };
  const SheetShape sound{kRows, true, "A1:C" + std::to_string(kRows), 0, ""};
  const std::string in = Package(dir / "sound.xlsx", sound);
  {
    const auto zip = OpenZip(in);
    ASSERT_TRUE(zip);
    const auto index = IndexSheet(*zip, zip->Entries()[*zip->Find(kSheet)], kResumeSpacing);
    ASSERT_TRUE(index);
    ASSERT_FALSE(index->resume.points.empty());
  }
  std::vector<testing::PackEntry> entries = testing::FixtureEntries("openpyxl.xlsx");
  for (testing::PackEntry& e : entries)
    if (e.name == kSheet) e = testing::PackEntry{kSheet, SheetXml(sound), -1, true};
  const std::string stored = testing::WriteBytes(dir / "stored.xlsx", testing::BuildZip(entries));
  ASSERT_TRUE(edit(in, dir / "spliced.xlsx"));
  ASSERT_TRUE(edit(stored, dir / "whole.xlsx"));
  EXPECT_TRUE(testing::ReadPackage(dir / "spliced.xlsx")[kSheet].content ==
              testing::ReadPackage(dir / "whole.xlsx")[kSheet].content);
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    SheetShape faulty = sound;
    faulty.markupRow = f.row;
    faulty.markup = f.markup;
    const std::string out = dir / "out.xlsx";
    EXPECT_FALSE(edit(Package(dir / "faulty.xlsx", faulty), out));
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace tessaly::workbook::xlsx
