/*
 * Loads xlsx fixtures, runs edits on them and compares whole packages before and after. A case
 * from WriteCases goes through RunWriteCase, which edits the fixture, saves it to a new path and
 * reopens it, then sets ReadPackage's view of the source against that of the saved file.
 * FixtureEntries gives the same packages as a list that can be changed and zipped again, and
 * LargeSheetPackage uses it to swap in a generated sheet.
 */
#include "tests/xlsx/XlsxTestFiles.h"

#include <algorithm>

#include "workbook/core/WorkbookFile.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::testing {

using namespace workbook::xlsx;

std::string XlsxFixture(const std::string& name) {
  return std::string(TESSALY_XLSX_FIXTURES) + "/" + name;
}

namespace {
// The package at `path`, or null when it cannot be opened.
std::unique_ptr<ZipArchive> OpenZip(const std::string& path) {
  auto file = workbook::OpenWorkbookInput(path);
  if (!file) return nullptr;
  auto zip = ZipArchive::Open(workbook::ReadableFile::Of(std::move(*file)));
  return zip ? std::move(*zip) : nullptr;
}
}  // namespace

// One entry that cannot be read empties the whole result, so a caller never compares against part
// of a package. If two entries share a name, the later one replaces the earlier.
std::map<std::string, StoredEntry> ReadPackage(const std::string& path) {
  std::map<std::string, StoredEntry> out;
  const auto zip = OpenZip(path);
  if (!zip) return out;
  for (const ZipEntry& e : zip->Entries()) {
    StoredEntry s;
    s.raw.resize(e.End() - e.localOffset);
    const auto content = ReadWholeEntry(*zip, e, 1u << 30);
    if (!zip->ReadAt(e.localOffset, s.raw.data(), s.raw.size()) || !content) return {};
    // `raw` starts at the local header, so offsets in the file are made relative to it: with
    // localOffset 40 and dataOffset 90, the data begins at byte 50 of `raw`.
    s.data = s.raw.substr(e.dataOffset - e.localOffset, e.compressedSize);
    s.content = std::move(*content);
    out[e.name] = std::move(s);
  }
  return out;
}

}  // namespace tessaly::testing

#include <set>

#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::testing {

// The full product of 12 files, 11 kinds and 13 texts gives 1716 cases, and the two foreign files
// add 26.
std::vector<WriteCase> WriteCases() {
  const char* files[] = {"formulas.xlsx",   "libreoffice.xlsx", "openpyxl.xlsx", "gnumeric.xlsx",
                         "xlsxwriter.xlsx", "hand.xlsx",        "strict.xlsx",   "prefixed.xlsx",
                         "date1904.xlsx",   "hiddenfirst.xlsx", "zip64.xlsx",    "macro.xlsm"};
  // The kind is more than a label: RunWriteCase lets "formula" and "error" cells change more of
  // the package than the others.
  const std::pair<const char*, const char*> kinds[] = {
      {"text", "B2"},    {"number", "B3"},       {"date", "B4"},        {"boolean", "B5"},
      {"formula", "B6"}, {"empty", "B7"},        {"missing", "B8"},     {"error", "B9"},
      {"rich", "B10"},   {"missing row", "C12"}, {"before first", "A1"}};
  // The long text is 32767 characters, the most a cell holds. The control text is split into
  // pieces because `d` and `e` are hex digits and would otherwise be read as part of the \x escape
  // before them.
  const std::pair<const char*, std::string> values[] = {
      {"text", "hello world"},
      {"number text", "100"},
      {"zero-led", "007"},
      {"date text", "2024/2/29"},
      {"formula text", "=A1+1"},
      {"empty", ""},
      {"long", std::string(32766, 'x') + "y"},
      {"ampersand", "a & b"},
      {"angle", "<b>not bold</b>"},
      {"CR", "line1\rline2\nline3"},
      {"control",
       "c\x01"
       "d\x1f"
       "e\te"},
      {"escape-like", "_x0041_ and _x005F_"},
      {"CJK", "中文 テキスト"},
  };
  std::vector<WriteCase> cases;
  for (const char* f : files)
    for (const auto& [kind, cell] : kinds)
      for (const auto& [name, value] : values) cases.push_back({f, kind, cell, name, value});
  // Files other programs wrote, each laid out its own way: their A2.
  const std::pair<const char*, const char*> foreign[] = {{"namespace.xlsx", "text"},
                                                         {"skip_empty_lines.xlsx", "number"}};
  for (const auto& [f, kind] : foreign)
    for (const auto& [name, value] : values) cases.push_back({f, kind, "A2", name, value});
  return cases;
}

// `out` must not exist yet, since SaveAs does not replace a file. A step that leaves nothing to
// compare returns at once; later mismatches are gathered, so one run reports them all.
std::string RunWriteCase(const WriteCase& c, const std::string& out) {
  using namespace workbook;
  const std::string source = XlsxFixture(c.file);
  OpenResult opened = OpenXlsxFile(source);
  if (!opened.file) return "cannot open the fixture: " + opened.error.Describe();
  const CellRef target = *ParseCellAddress(c.cell, kXlsxGrid);
  std::map<std::pair<int, int>, std::string> before;
  // Taken before WriteCell, because ReadCell on the opened file already shows an edit that is not
  // saved yet.
  for (std::uint32_t r = 0; r < 13; ++r)
    for (std::uint32_t col = 0; col < 4; ++col)
      before[{r, col}] = opened.file->ReadCell(1, {r, col});
  const bool wasFormula = c.kind == "formula" || c.kind == "error";
  if (!opened.file->WriteCell(1, target, c.value)) return "WriteCell failed";
  if (!opened.file->SaveAs(out)) return "SaveAs failed";

  std::string failures;
  OpenResult reopened = OpenXlsxFile(out);
  if (!reopened.file) return "the saved file cannot be opened: " + reopened.error.Describe();
  const std::string got = reopened.file->ReadCell(1, target);
  if (got != c.value) failures += "read back \"" + got.substr(0, 80) + "\"; ";
  for (const auto& [pos, text] : before) {
    if (pos.first == static_cast<int>(target.row) && pos.second == static_cast<int>(target.column))
      continue;
    if (reopened.file->ReadCell(1, {static_cast<std::uint32_t>(pos.first),
                                    static_cast<std::uint32_t>(pos.second)}) != text)
      failures += "another cell changed; ";
  }
  // A saved file that cannot be read gives an empty map here, so its entries are reported as lost
  // rather than passed over.
  const auto original = ReadPackage(source);
  const auto written = ReadPackage(out);
  std::set<std::string> mayChange = {"xl/worksheets/sheet1.xml"};
  const bool hadCalcChain = original.count("xl/calcChain.xml") != 0;
  // The relationships and content types both name the calculation chain, so they may change only
  // when there was one to drop.
  if (wasFormula && hadCalcChain)
    mayChange.insert({"xl/_rels/workbook.xml.rels", "[Content_Types].xml"});
  for (const auto& [name, entry] : original) {
    const auto it = written.find(name);
    if (it == written.end()) {
      if (!(wasFormula && name == "xl/calcChain.xml")) failures += "entry " + name + " lost; ";
      continue;
    }
    if (name == "xl/workbook.xml" && it->second.raw != entry.raw) {
      // The workbook part changes only to ask for the formulas to be recalculated.
      if (it->second.content.find("fullCalcOnLoad=\"1\"") == std::string::npos)
        failures += "workbook part changed; ";
      continue;
    }
    // Comparing `raw` takes in the header and the compressed bytes, so an entry deflated anew to
    // the same content still counts as changed.
    if (!mayChange.count(name) && it->second.raw != entry.raw)
      failures += "entry " + name + " changed; ";
  }
  if (written.size() > original.size()) failures += "entries added; ";
  return failures;
}

}  // namespace tessaly::testing

namespace tessaly::testing {

std::vector<PackEntry> FixtureEntries(const std::string& name) {
  const auto zip = OpenZip(XlsxFixture(name));
  std::vector<PackEntry> out;
  if (!zip) return out;
  // Pointers are sorted in place of the entries themselves; they stay valid because `zip` outlives
  // them.
  std::vector<const workbook::xlsx::ZipEntry*> entries;
  for (const auto& e : zip->Entries()) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(),
            [](auto* a, auto* b) { return a->localOffset < b->localOffset; });
  for (const auto* e : entries)
    out.push_back({e->name, *workbook::xlsx::ReadWholeEntry(*zip, *e, 1u << 30)});
  return out;
}

std::string LargeSheetPackage(bool stored, std::string_view lastRows) {
  constexpr int kRows = 8000;
  const std::string sheet = "xl/worksheets/sheet1.xml";
  std::string xml =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension "
      "ref=\"A1:C" +
      std::to_string(kRows) + "\"/><sheetData>";
  std::uint32_t seed = 7;
  for (int r = 1; r <= kRows; ++r) {
    // The fixed seed and the 32-bit wraparound give the same sheet on each run, with values varied
    // enough not to deflate to almost nothing. The first step gives 3429651764, so row 1 holds
    // 6698538, 第764项 and 0.5.
    seed = seed * 1103515245u + 12345u;
    const std::string n = std::to_string(r);
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(seed >> 9) +
           "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>第" + std::to_string(seed % 1000) +
           "项</t></is></c><c r=\"C" + n + "\"><v>" + std::to_string(seed % 77) +
           ".5</v></c></row>";
  }
  // `lastRows` goes in as raw XML, unescaped, and the dimension stays A1:C8000 whatever it adds.
  xml += std::string(lastRows) + "</sheetData></worksheet>";
  std::vector<PackEntry> entries = FixtureEntries("openpyxl.xlsx");
  for (PackEntry& e : entries)
    if (e.name == sheet) e = PackEntry{sheet, xml, -1, stored};
  return BuildZip(entries);
}

}  // namespace tessaly::testing
