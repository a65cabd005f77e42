#include <gtest/gtest.h>

#include <deque>

#include "TestFiles.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/Globals.h"
#include "workbook/xls/WrittenFileCheck.h"

namespace tessaly::workbook::xls {
namespace {

std::string StreamOf(const char* fixture) {
  const auto file = ReadCompoundFile(test::ReadBytes(test::FixturePath(fixture)));
  return file->entries[FindRootStream(*file, u"Workbook")].data;
}

std::string ExcelStream() { return StreamOf("excel_namesdemo.xls"); }

// The stream offset of the n-th record of a type (counting from 0).
std::size_t NthRecord(const std::string& stream, std::uint16_t type, int n) {
  const auto parsed = ParseRecords(stream);
  for (const Record& record : parsed->records) {
    if (record.type == type && n-- == 0) return record.offset;
  }
  return std::string::npos;
}

// Each fault the check exists for, put into the Excel sample, is found.
TEST(WrittenFileCheck, FindsStalePositions) {
  const std::string original = ExcelStream();
  const StreamRules allRebuilt{std::vector<bool>(4, true), 0, false};
  ASSERT_TRUE(CheckWorkbookStream(original, allRebuilt));
  struct Case {
    const char* what;
    std::uint16_t type;
    int nth;
    std::size_t field;  // offset inside the record's data
    int change;
  };
  const Case cases[] = {
      {"lbPlyPos off its BOF", rt::kBoundSheet, 1, 0, 4},
      {"INDEX entry off its DBCELL", rt::kIndex, 0, 16, 2},
      {"INDEX ibXF off DEFCOLWIDTH", rt::kIndex, 0, 12, 1},
      {"DBCELL back pointer", rt::kDbCell, 0, 0, 2},
      {"DBCELL row step", rt::kDbCell, 0, 4, 2},
      {"EXTSST position", rt::kExtSst, 0, 2, 1},
      {"EXTSST offset in record", rt::kExtSst, 0, 6, 1},
      {"cstTotal", rt::kSst, 0, 0, 1},
      {"cstUnique short of the strings", rt::kSst, 0, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string stream = original;
    const std::size_t at = NthRecord(stream, c.type, c.nth);
    ASSERT_NE(at, std::string::npos);
    const std::size_t field = at + 4 + c.field;
    if (c.type == rt::kDbCell && c.field == 4) {
      Put16(stream, field, static_cast<std::uint16_t>(Le16(stream, field) + c.change));
    } else {
      Put32(stream, field, Le32(stream, field) + c.change);
    }
    const Outcome checked = CheckWorkbookStream(stream, allRebuilt);
    ASSERT_FALSE(checked);
    EXPECT_FALSE(checked.error().description.empty());
  }
}

// The check borrows the save's layout of the shared strings instead of copying it: passed
// or failed, the layout holds every position again afterwards, for the next save.
TEST(WrittenFileCheck, GivesTheBorrowedStringLayoutBack) {
  const std::string original = ExcelStream();
  const auto parsed = ParseRecords(original);
  ASSERT_TRUE(parsed);
  const auto globals = ParseGlobals(parsed->records);
  ASSERT_TRUE(globals && globals->strings && !globals->strings->positions.empty());
  SharedStrings layout = *globals->strings;
  std::string wrongTotal = original;
  const std::size_t total = NthRecord(wrongTotal, rt::kSst, 0) + 4;
  Put32(wrongTotal, total, Le32(wrongTotal, total) + 1);
  const std::string* streams[] = {&original, &wrongTotal};
  for (const std::string* stream : streams) {
    SCOPED_TRACE(stream == &original ? "passes" : "fails on cstTotal");
    const StreamRules rules{std::vector<bool>(4, true), 0, false, &layout, 0};
    EXPECT_EQ(static_cast<bool>(CheckWorkbookStream(*stream, rules)), stream == &original);
    ASSERT_EQ(layout.positions.size(), globals->strings->positions.size());
    for (std::size_t i = 0; i < layout.positions.size(); ++i) {
      EXPECT_EQ(layout.positions[i].part, globals->strings->positions[i].part);
      EXPECT_EQ(layout.positions[i].offset, globals->strings->positions[i].offset);
    }
  }
}

// A save writes the stream as pieces of the stream read and of the edited records, and the
// check walks the records against those pieces: after a record is inserted and the list
// placed as written, the records before and after it are still one piece each (an empty
// record's data may be a null view), and every way the pieces can differ from the records
// is caught.
TEST(WrittenFileCheck, RecordsSpellThePiecesWritten) {
  const std::string original = ExcelStream();
  const auto parsed = ParseRecords(original);
  ASSERT_TRUE(parsed);
  RecordStream edited = *parsed;
  const std::string added = "new";
  edited.records.insert(edited.records.begin() + 5, Record{0x1234, added});
  edited.records.insert(edited.records.begin() + 6, Record{0x1235, std::string_view()});
  PlaceRecords(edited.records);
  std::deque<std::string> headers;
  const std::vector<std::string_view> pieces = StreamPieces(edited, original, headers);
  // The run before, the new records' headers and data, the run after, the tail.
  EXPECT_LE(pieces.size(), 6u);
  std::string joined;
  for (std::string_view piece : pieces) joined.append(piece);
  EXPECT_EQ(joined, SerialiseRecords(edited));
  EXPECT_TRUE(PiecesSpell(edited, pieces));

  std::string flipped(pieces.back());
  flipped[flipped.size() / 2] ^= 1;
  std::vector<std::string_view> shortOne(pieces.begin(), pieces.end() - 1);
  std::vector<std::string_view> withFlip = shortOne, longer = pieces;
  withFlip.push_back(flipped);
  longer.push_back("x");
  for (const auto* wrong : {&shortOne, &withFlip, &longer})
    EXPECT_FALSE(PiecesSpell(edited, *wrong));
}

// A sheet position on the BOF of an embedded chart inside a sheet is as wrong as one on
// no BOF at all.
TEST(WrittenFileCheck, SheetPositionOnAnEmbeddedChart) {
  std::string stream = StreamOf("chart_embedded.xls");
  const StreamRules rules{std::vector<bool>(2, true), 0, false};
  ASSERT_TRUE(CheckWorkbookStream(stream, rules));
  Put32(stream, NthRecord(stream, rt::kBoundSheet, 0) + 4,
        static_cast<std::uint32_t>(NthRecord(stream, rt::kBof, 2)));
  const Outcome checked = CheckWorkbookStream(stream, rules);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().Describe(), "written workbook: lbPlyPos off a BOF");
}

TEST(WrittenFileCheck, ComparesEveryStreamWithWhatWasMeant) {
  auto file = ReadCompoundFile(test::ReadBytes(test::FixturePath("vba_storages.xls")));
  ASSERT_TRUE(file);
  const int workbook = FindRootStream(*file, u"Workbook");
  const std::string bytes = WriteCompoundFile(*file);
  const StreamRules rules{std::vector<bool>(2, false), 0, false};
  const auto records = ParseRecords(file->entries[workbook].data);
  ASSERT_TRUE(records);
  const auto check = [&](std::string_view written, const CompoundFile& intended) {
    MemorySource source(written);
    return static_cast<bool>(CheckWrittenFile(source, intended, workbook, *records, rules));
  };
  EXPECT_TRUE(check(bytes, *file));
  CompoundFile other = *file;
  other.entries[5].data[0] ^= 1;  // a stream inside a storage
  EXPECT_FALSE(check(bytes, other));
  other = *file;
  other.entries[4].raw[100] ^= 1;  // a storage's timestamp
  EXPECT_FALSE(check(bytes, other));
  EXPECT_FALSE(check(std::string_view(bytes).substr(0, bytes.size() - 512), *file));
  // Bytes no chain leads to: the header's last DIFAT slot and the FAT's last entry (the
  // FAT sector ends the file), both free here.
  for (const std::size_t at : {std::size_t{511}, bytes.size() - 1}) {
    SCOPED_TRACE(at);
    std::string altered = bytes;
    altered[at] ^= 1;
    EXPECT_FALSE(check(altered, *file));
  }
}

}  // namespace
}  // namespace tessaly::workbook::xls
