#include "workbook/xlsx/XlsxWorkbook.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>

#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "text/AsciiCase.h"
#include "text/Utf8.h"
#include "workbook/core/ValueText.h"
#include "workbook/xlsx/ChunkWorker.h"
#include "workbook/xlsx/MergedRanges.h"
#include "workbook/xlsx/PackageCheck.h"
#include "workbook/xlsx/PackageParts.h"
#include "workbook/xlsx/PartCheck.h"
#include "workbook/xlsx/PartScan.h"
#include "workbook/xlsx/Recalculation.h"
#include "workbook/xlsx/ResumePoints.h"
#include "workbook/xlsx/SheetCheck.h"
#include "workbook/xlsx/SheetSplice.h"
#include "workbook/xlsx/SheetXml.h"
#include "workbook/xlsx/SplicedSheet.h"
#include "workbook/xlsx/XmlText.h"
#include "workbook/xlsx/XmlTokenizer.h"
#include "workbook/xlsx/ZipArchive.h"
#include "workbook/xlsx/ZipWriter.h"

namespace tessaly::workbook {
namespace {

using namespace xlsx;
using text::Utf16Length;

constexpr std::uint64_t kSmallPartLimit = 64u << 20;

// A written sheet's check and the thread it may run on, kept together for as long as the
// zip writer holds the check.
struct CheckedSheet {
  explicit CheckedSheet(std::vector<std::uint32_t> rows)
      : checker(std::move(rows)),
        worker([this](std::string_view bytes) { return checker.Feed(bytes); }) {}
  SheetChecker checker;
  ChunkWorker worker;
};

Error Damaged(const char* why) { return Error::Make(ErrorCode::Damaged, why); }
Error CannotWrite(std::string_view why) {
  return Error::Make(ErrorCode::CannotWrite, std::string(why));
}

// "2024-01-15T13:45:00" as the date reads back ("2024/1/15 13:45:00"); the raw text when
// it is not such a date.
std::string IsoDateText(std::string_view iso, bool date1904) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const auto num = [&](std::size_t at, std::size_t len, unsigned& out) {
    if (at + len > iso.size()) return false;
    const auto r = std::from_chars(iso.data() + at, iso.data() + at + len, out);
    return r.ec == std::errc() && r.ptr == iso.data() + at + len;
  };
  if (!num(0, 4, y) || iso.size() < 10 || iso[4] != '-' || iso[7] != '-' || !num(5, 2, mo) ||
      !num(8, 2, d))
    return std::string(iso);
  if (iso.size() > 10 && (iso[10] != 'T' || !num(11, 2, h) || iso.size() < 19 || iso[13] != ':' ||
                          !num(14, 2, mi) || iso[16] != ':' || !num(17, 2, s)))
    return std::string(iso);
  std::string text = std::to_string(y) + "/" + std::to_string(mo) + "/" + std::to_string(d);
  if (h || mi || s) {
    text += " " + std::to_string(h) + ":" + (mi < 10 ? "0" : "") + std::to_string(mi) + ":" +
            (s < 10 ? "0" : "") + std::to_string(s);
  }
  const EnteredValue v = TypeEnteredText(text, {.date = true, .date1904 = date1904});
  return v.kind == EnteredValue::Kind::Number ? text : std::string(iso);
}

std::string NumberXml(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// The kind of sheet a workbook relationship leads to.
SheetKind KindOfSheet(std::string_view relationshipType) {
  if (RelationshipTypeIs(relationshipType, "worksheet")) return SheetKind::Worksheet;
  if (RelationshipTypeIs(relationshipType, "chartsheet")) return SheetKind::Chart;
  if (RelationshipTypeIs(relationshipType, "dialogsheet")) return SheetKind::Dialog;
  if (RelationshipTypeIs(relationshipType, "xlMacrosheet") ||
      RelationshipTypeIs(relationshipType, "xlIntlMacrosheet"))
    return SheetKind::Macro;
  return SheetKind::Other;
}

class XlsxWorkbook final : public WorkbookFile {
 public:
  static OpenResult Open(ReadableFile file, const ReadHint& hint);

  GridSize Grid() const override { return kXlsxGrid; }
  int SheetCount() const override { return static_cast<int>(sheets_.size()); }
  std::vector<SheetInfo> Sheets() const override;
  std::string ReadCell(int sheet, CellRef cell) override;
  Outcome WriteCell(int sheet, CellRef cell, std::string_view text) override;
  Expected<std::string> StoredCell(int sheet, CellRef cell) override;
  Outcome RestoreCell(int sheet, CellRef cell, std::string_view stored) override;
  Outcome SaveTo(platform::OutputFile& out) override;

 private:
  struct Sheet {
    std::optional<std::size_t> entry;  // set for a worksheet whose part is there
    SheetInfo info;
  };
  struct Pending {
    CellEdit edit;
    std::string readBack;
  };
  struct Table {
    std::size_t entry;  // the table part's
    TablePart part;
    std::optional<CellRange> range;
  };
  // A table column renamed by writing its header cell.
  struct ColumnRename {
    std::size_t table;  // the table part's entry
    std::size_t column;
  };

  // `firstSheetCells`: the cells of the first sheet to read in the pass over it.
  Outcome Load(const std::vector<CellRef>& firstSheetCells);
  std::optional<std::string> SmallPart(std::string_view name) const;
  const ZipEntry* WorksheetEntry(int sheet, CellRef cell) const;
  std::optional<CellProbe> Probe(int sheet, CellRef cell);
  // The probe of a cell that may be changed: a worksheet's, readable and not blocked.
  Expected<CellProbe> WritableProbe(int sheet, CellRef cell);
  std::map<std::pair<std::uint32_t, std::uint32_t>, Pending>& SheetEdits(int sheet, CellRef cell);
  std::string ProbeText(const CellProbe& probe) const;
  // The workbook relationships and content types without the calculation chain.
  std::optional<std::map<std::size_t, std::string>> CalcChainRemoval() const;
  // The merged ranges and the tables of a sheet part, read once.
  const std::vector<CellRange>* MergedRangesOf(std::size_t sheetEntry);
  const std::vector<Table>* TablesOf(std::size_t sheetEntry);
  std::optional<std::vector<Table>> ReadTables(std::size_t sheetEntry) const;
  // The column a table header cell names, renamed to `text` as Excel does when a header
  // is typed; nothing for a cell that is no header; an error when the cell cannot take
  // the text.
  Expected<std::optional<ColumnRename>> HeaderRename(std::size_t sheetEntry, CellRef cell,
                                                     const EnteredValue& entered,
                                                     std::string_view text);
  std::string ColumnName(const Table& table, std::size_t column) const;
  // Whether a formula or defined name refers to the table's columns (`Name[`).
  bool ColumnsReferredTo(const Table& table) const;
  // The table parts with their renamed columns, into `rewritten`.
  Outcome RenameColumns(std::map<std::size_t, std::string>& rewritten) const;
  // Whether any sheet holds a formula, whose cached result an edit may leave stale.
  bool HoldsFormulas() const;
  // Puts into `rewritten` the workbook part asking for every formula to be recalculated
  // on load, unless it asks already.
  Outcome AskForRecalculation(std::map<std::size_t, std::string>& rewritten) const;
  // Writes one entry: spliced, rewritten or copied raw.
  Outcome WriteEntry(ZipWriter& writer, std::size_t index,
                     const std::map<std::size_t, std::string>& rewritten) const;
  Outcome WritePackage(platform::OutputFile& out);

  std::unique_ptr<ZipArchive> zip_;
  std::vector<Sheet> sheets_;
  bool date1904_ = false;
  Styles styles_;
  std::optional<std::size_t> sharedStrings_;
  // Where the deflate blocks of the first sheet's part start, for a splice of the
  // blocks an edit changes (by the part's entry).
  std::map<std::size_t, BlockIndex> sheetBlocks_;
  // Where in those a splice may start near its edit rather than at the sheet's start.
  std::map<std::size_t, SheetResume> sheetResume_;
  std::optional<std::size_t> contentTypes_;
  std::optional<std::size_t> workbookPart_;
  std::optional<std::size_t> workbookRels_;
  std::optional<std::size_t> calcChain_;
  std::string calcChainRelId_;
  bool dropCalcChain_ = false;
  // Pending edits by the sheet part's entry (two sheets may name one part).
  std::map<std::size_t, std::map<std::pair<std::uint32_t, std::uint32_t>, Pending>> edits_;
  std::map<std::size_t, std::vector<CellRange>> mergedRanges_;  // by sheet part entry
  std::map<std::size_t, bool> formulaSheets_;                   // whether it holds formulas
  std::map<std::size_t, std::vector<Table>> tables_;            // by sheet part entry
  // New column names by table part entry and column.
  std::map<std::size_t, std::map<std::size_t, std::string>> columnNames_;
  // The probes of the first sheet's cells read in the open's pass over it, by position.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::optional<CellProbe>> kept_;
  // The last probe of another cell, reused when the same cell is read and then written.
  int probedSheet_ = 0;
  CellRef probedCell_;
  std::optional<CellProbe> probed_;
};

// The hint's cells on the first sheet, sorted by position and each once, as the pass over
// the sheet reads them; a hint for another sheet has none.
std::vector<CellRef> FirstSheetCells(const ReadHint& hint) {
  std::vector<CellRef> cells;
  if (hint.sheet != 1) return cells;
  for (const std::string& position : hint.positions)
    if (const auto cell = ParseCellAddress(position, kXlsxGrid)) cells.push_back(*cell);
  const auto key = [](CellRef c) { return std::pair{c.row, c.column}; };
  std::sort(cells.begin(), cells.end(), [&](CellRef a, CellRef b) { return key(a) < key(b); });
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  return cells;
}

OpenResult XlsxWorkbook::Open(ReadableFile readable, const ReadHint& hint) {
  char magic[4] = {};
  if (!readable.ReadAt(0, magic, sizeof magic) ||
      std::string_view(magic, 4) != std::string_view("PK\3\4", 4))
    return OpenResult{nullptr, Error::Make(ErrorCode::NotWorkbook, "not a zip package")};
  auto zip = ZipArchive::Open(readable);
  if (!zip) return OpenResult{nullptr, zip.error()};
  auto book = std::unique_ptr<XlsxWorkbook>(new XlsxWorkbook());
  book->zip_ = std::move(*zip);
  if (Outcome loaded = book->Load(FirstSheetCells(hint)); !loaded)
    return OpenResult{nullptr, loaded.error()};
  return OpenResult{std::move(book), {}};
}

std::optional<std::string> XlsxWorkbook::SmallPart(std::string_view name) const {
  const auto index = zip_->Find(name);
  if (!index) return std::nullopt;
  auto content = ReadWholeEntry(*zip_, zip_->Entries()[*index], kSmallPartLimit);
  if (!content) return std::nullopt;
  return std::move(*content);
}

Outcome XlsxWorkbook::Load(const std::vector<CellRef>& firstSheetCells) {
  contentTypes_ = zip_->Find("[Content_Types].xml");
  if (!contentTypes_) return Damaged("no content types part");
  const auto contentTypes = SmallPart("[Content_Types].xml");
  if (!contentTypes || !RemoveContentTypeOverride(*contentTypes, ""))
    return Damaged("content types part unreadable");

  const auto rootXml = SmallPart("_rels/.rels");
  const auto rootRels = rootXml ? ParseRelationships(*rootXml, "") : std::nullopt;
  if (!rootRels) return Damaged("no package relationships");
  std::string workbookPart;
  for (const Relationship& r : *rootRels)
    if (!r.external && RelationshipTypeIs(r.type, "officeDocument")) {
      workbookPart = r.target;
      break;
    }
  const auto workbookXml = workbookPart.empty() ? std::nullopt : SmallPart(workbookPart);
  const auto workbook = workbookXml ? ParseWorkbookPart(*workbookXml) : std::nullopt;
  if (!workbook || workbook->sheets.empty()) return Damaged("no workbook part with sheets");
  date1904_ = workbook->date1904;
  workbookPart_ = zip_->Find(workbookPart);

  const std::string relsPart = RelationshipsPartFor(workbookPart);
  workbookRels_ = zip_->Find(relsPart);
  const auto relsXml = SmallPart(relsPart);
  const auto rels = relsXml ? ParseRelationships(*relsXml, workbookPart) : std::nullopt;
  if (!rels) return Damaged("no workbook relationships");
  std::unordered_map<std::string, const Relationship*> relationshipById;
  for (const Relationship& r : *rels) relationshipById.emplace(r.id, &r);
  const auto byId = [&](const std::string& id) -> const Relationship* {
    const auto it = relationshipById.find(id);
    return it == relationshipById.end() ? nullptr : it->second;
  };
  for (const SheetEntry& s : workbook->sheets) {
    Sheet sheet;
    const Relationship* r = byId(s.relationshipId);
    sheet.info = SheetInfo{s.name, r ? KindOfSheet(r->type) : SheetKind::Other};
    if (r && !r->external && RelationshipTypeIs(r->type, "worksheet"))
      sheet.entry = zip_->Find(r->target);
    if (sheets_.empty() && r && RelationshipTypeIs(r->type, "worksheet") && !sheet.entry)
      return Damaged("the first sheet's part is missing");
    if (sheets_.empty() && !r) return Damaged("the first sheet has no relationship");
    sheets_.push_back(sheet);
  }
  for (const Relationship& r : *rels) {
    if (r.external) continue;
    if (RelationshipTypeIs(r.type, "styles")) {
      const auto xml = SmallPart(r.target);
      const auto styles = xml ? ParseStyles(*xml) : std::nullopt;
      if (!styles) return Damaged("styles part unreadable");
      styles_ = *styles;
    } else if (RelationshipTypeIs(r.type, "sharedStrings")) {
      sharedStrings_ = zip_->Find(r.target);
    } else if (RelationshipTypeIs(r.type, "calcChain")) {
      calcChain_ = zip_->Find(r.target);
      calcChainRelId_ = r.id;
    }
  }
  // The parts every read and write streams through are checked whole once here, so a
  // damaged one makes the workbook one that cannot be opened.
  if (sheets_[0].entry) {
    const ZipEntry& sheet = zip_->Entries()[*sheets_[0].entry];
    BlockRecorder blocks;
    // What a write into the first sheet looks at besides its cell is found in this pass
    // (or read now, while the file is the one opened): formulas, merged ranges, tables.
    FormulaTagFinder formulas;
    TextFinder merged("mergeCell");
    ResumePointFinder resume(blocks, sheet.uncompressedSize);
    const auto watch = [&](std::string_view chunk) {
      formulas.Feed(chunk);
      merged.Feed(chunk);
      resume.Feed(chunk);
    };
    // The same pass reads the cells the caller will read next.
    auto probes = CheckStreamedSheet(*zip_, sheet, "first sheet", &blocks, watch, firstSheetCells);
    if (!probes) return probes.error();
    for (std::size_t i = 0; i < probes->size(); ++i)
      kept_.emplace(std::pair{firstSheetCells[i].row, firstSheetCells[i].column},
                    std::move((*probes)[i]));
    if (auto index = blocks.Finish(sheet.crc)) {
      sheetResume_.emplace(*sheets_[0].entry, resume.Finish(*index));
      sheetBlocks_.emplace(*sheets_[0].entry, std::move(*index));
    }
    formulaSheets_[*sheets_[0].entry] = formulas.Found();
    if (!merged.Found()) mergedRanges_[*sheets_[0].entry] = {};
    if (!MergedRangesOf(*sheets_[0].entry))
      return Damaged("first sheet unreadable to its merged ranges");
    if (!TablesOf(*sheets_[0].entry)) return Damaged("table part unreadable");
  }
  if (sharedStrings_)
    return CheckStreamedPart(*zip_, zip_->Entries()[*sharedStrings_], "shared strings part");
  return {};
}

const ZipEntry* XlsxWorkbook::WorksheetEntry(int sheet, CellRef cell) const {
  if (sheet < 1 || sheet > SheetCount() || cell.row >= kXlsxGrid.rows ||
      cell.column >= kXlsxGrid.columns)
    return nullptr;
  const auto& entry = sheets_[static_cast<std::size_t>(sheet - 1)].entry;
  return entry ? &zip_->Entries()[*entry] : nullptr;
}

std::optional<CellProbe> XlsxWorkbook::Probe(int sheet, CellRef cell) {
  const ZipEntry* entry = WorksheetEntry(sheet, cell);
  if (!entry) return std::nullopt;
  if (sheet == 1) {
    if (const auto kept = kept_.find({cell.row, cell.column}); kept != kept_.end())
      return kept->second;
  }
  if (!(probed_ && probedSheet_ == sheet && probedCell_ == cell)) {
    probed_ = ProbeCell(*zip_, *entry, cell);
    probedSheet_ = sheet;
    probedCell_ = cell;
  }
  return probed_;
}

std::string XlsxWorkbook::ProbeText(const CellProbe& probe) const {
  CellValue value;
  const std::string& t = probe.type;
  if (t == "s") {
    const auto index = ParseUnsigned(probe.value);
    if (!index || !sharedStrings_) return {};
    const auto text = ReadSharedString(*zip_, zip_->Entries()[*sharedStrings_], *index);
    return text ? *text : std::string();
  }
  if (t == "inlineStr") return probe.inlineText;
  if (t == "d") return IsoDateText(probe.value, date1904_);
  if (probe.value.empty()) return {};
  if (t == "b") {
    value.kind = CellValue::Kind::Boolean;
    value.boolean = probe.value == "1" || probe.value == "true";
  } else if (t == "e") {
    value.kind = CellValue::Kind::Error;
    value.text = probe.value;
  } else if (t == "n" || t.empty()) {
    double number = 0;
    const auto r =
        std::from_chars(probe.value.data(), probe.value.data() + probe.value.size(), number);
    if (r.ec != std::errc() || r.ptr != probe.value.data() + probe.value.size()) return probe.value;
    value.kind = CellValue::Kind::Number;
    value.number = number;
  } else {
    return probe.value;  // "str" and any other typed text
  }
  return CellValueToText(value, styles_.IsDate(probe.style), date1904_);
}

std::vector<SheetInfo> XlsxWorkbook::Sheets() const {
  std::vector<SheetInfo> sheets;
  for (const Sheet& sheet : sheets_) sheets.push_back(sheet.info);
  return sheets;
}

std::string XlsxWorkbook::ReadCell(int sheet, CellRef cell) {
  const ZipEntry* entry = WorksheetEntry(sheet, cell);
  const auto sheetEdits =
      entry ? edits_.find(static_cast<std::size_t>(entry - zip_->Entries().data())) : edits_.end();
  if (sheetEdits != edits_.end()) {
    const auto pending = sheetEdits->second.find({cell.row, cell.column});
    if (pending != sheetEdits->second.end()) return pending->second.readBack;
  }
  const auto probe = Probe(sheet, cell);
  return probe ? ProbeText(*probe) : std::string();
}

Expected<CellProbe> XlsxWorkbook::WritableProbe(int sheet, CellRef cell) {
  const auto probe = Probe(sheet, cell);
  if (!WorksheetEntry(sheet, cell)) return CannotWrite("no worksheet cells there");
  if (!probe) return Damaged("sheet unreadable up to the cell");
  if (!probe->blockedBy.empty()) return CannotWrite(probe->blockedBy);
  return *probe;
}

std::map<std::pair<std::uint32_t, std::uint32_t>, XlsxWorkbook::Pending>& XlsxWorkbook::SheetEdits(
    int sheet, CellRef cell) {
  return edits_[static_cast<std::size_t>(WorksheetEntry(sheet, cell) - zip_->Entries().data())];
}

// The cell as the file read holds it: a pending edit is not stored yet, so there is no
// stored form of what the cell holds then.
Expected<std::string> XlsxWorkbook::StoredCell(int sheet, CellRef cell) {
  const auto probe = Probe(sheet, cell);
  if (!WorksheetEntry(sheet, cell)) return CannotWrite("no worksheet cells there");
  if (!probe) return Damaged("sheet unreadable up to the cell");
  if (SheetEdits(sheet, cell).count({cell.row, cell.column}))
    return CannotWrite("cell has an edit not saved yet");
  return probe->element;
}

// The kept element is spliced in place of the cell as it stands (the empty text removes
// it). A formula put back needs no calculation chain entry: the chain is dropped, and
// Excel rebuilds it.
Outcome XlsxWorkbook::RestoreCell(int sheet, CellRef cell, std::string_view stored) {
  const auto probe = WritableProbe(sheet, cell);
  if (!probe) return probe.error();
  auto& sheetEdits = SheetEdits(sheet, cell);
  const std::pair<std::uint32_t, std::uint32_t> key{cell.row, cell.column};
  Pending pending;
  pending.edit.cell = cell;
  if (stored.empty()) {
    if (!probe->exists) {
      sheetEdits.erase(key);
      return {};
    }
    pending.edit.kind = CellEdit::Kind::Remove;
  } else {
    const auto kept = ParseCellElement(stored, cell);
    if (!kept || !kept->blockedBy.empty())
      return CannotWrite("stored bytes are not a cell element of this cell");
    pending.edit.kind = CellEdit::Kind::Stored;
    pending.edit.value = std::string(stored);
    pending.readBack = ProbeText(*kept);
    if (kept->hasFormula) dropCalcChain_ = true;
  }
  // A table's header cell put back gives its column the name back.
  const auto sheetEntry =
      static_cast<std::size_t>(WorksheetEntry(sheet, cell) - zip_->Entries().data());
  EnteredValue restored;
  restored.kind = pending.readBack.empty() ? EnteredValue::Kind::Empty : EnteredValue::Kind::Text;
  const auto rename = HeaderRename(sheetEntry, cell, restored, pending.readBack);
  if (!rename) return rename.error();
  if (probe->hasFormula) dropCalcChain_ = true;
  sheetEdits[key] = std::move(pending);
  if (*rename) columnNames_[(*rename)->table][(*rename)->column] = sheetEdits[key].readBack;
  return {};
}

Outcome XlsxWorkbook::WriteCell(int sheet, CellRef cell, std::string_view text) {
  const auto probe = WritableProbe(sheet, cell);
  if (!probe) return probe.error();
  const auto sheetEntry =
      static_cast<std::size_t>(WorksheetEntry(sheet, cell) - zip_->Entries().data());
  const std::vector<CellRange>* merged = MergedRangesOf(sheetEntry);
  if (!merged) return Damaged("sheet unreadable to its merged ranges");
  if (IsCoveredCell(*merged, cell)) return CannotWrite("covered cell of a merged range");
  if (Utf16Length(text) > kMaxCellLength)
    return Error::Make(ErrorCode::TooLarge, "text longer than a cell holds");
  const auto escaped = EscapeCellText(text);
  if (!escaped) return CannotWrite("text is not UTF-8");
  const bool dateFormatted = styles_.IsDate(probe->style);
  const EnteredValue entered = TypeEnteredText(
      text, {.date = dateFormatted, .text = styles_.IsText(probe->style), .date1904 = date1904_});
  const auto rename = HeaderRename(sheetEntry, cell, entered, text);
  if (!rename) return rename.error();
  auto& sheetEdits = edits_[sheetEntry];
  const std::pair<std::uint32_t, std::uint32_t> key{cell.row, cell.column};
  if (entered.kind == EnteredValue::Kind::Empty && !probe->exists) {
    sheetEdits.erase(key);  // a missing cell is blank already
    return {};
  }
  Pending pending;
  pending.edit.cell = cell;
  pending.edit.newCellStyle = probe->exists ? -1 : probe->style;
  CellValue value;
  switch (entered.kind) {
    case EnteredValue::Kind::Empty:
      pending.edit.kind = CellEdit::Kind::Blank;
      break;
    case EnteredValue::Kind::Number:
      pending.edit.kind = CellEdit::Kind::Number;
      pending.edit.value = NumberXml(entered.number);
      value = {CellValue::Kind::Number, {}, entered.number, false};
      break;
    case EnteredValue::Kind::Text:
      pending.edit.kind = CellEdit::Kind::Text;
      pending.edit.value = *escaped;
      value = {CellValue::Kind::Text, std::string(text), 0, false};
      break;
  }
  pending.readBack = CellValueToText(value, dateFormatted, date1904_);
  if (probe->hasFormula) dropCalcChain_ = true;
  sheetEdits[key] = std::move(pending);
  if (*rename) columnNames_[(*rename)->table][(*rename)->column] = std::string(text);
  return {};
}

const std::vector<CellRange>* XlsxWorkbook::MergedRangesOf(std::size_t sheetEntry) {
  if (const auto known = mergedRanges_.find(sheetEntry); known != mergedRanges_.end())
    return &known->second;
  auto ranges = ReadMergedRanges(*zip_, zip_->Entries()[sheetEntry]);
  if (!ranges) return nullptr;
  return &mergedRanges_.emplace(sheetEntry, std::move(*ranges)).first->second;
}

const std::vector<XlsxWorkbook::Table>* XlsxWorkbook::TablesOf(std::size_t sheetEntry) {
  if (const auto known = tables_.find(sheetEntry); known != tables_.end()) return &known->second;
  auto tables = ReadTables(sheetEntry);
  if (!tables) return nullptr;
  return &tables_.emplace(sheetEntry, std::move(*tables)).first->second;
}

std::optional<std::vector<XlsxWorkbook::Table>> XlsxWorkbook::ReadTables(
    std::size_t sheetEntry) const {
  const std::string& part = zip_->Entries()[sheetEntry].name;
  std::vector<Table> tables;
  const auto relsXml = SmallPart(RelationshipsPartFor(part));
  if (!relsXml) return tables;  // a sheet without relationships has no tables
  const auto rels = ParseRelationships(*relsXml, part);
  if (!rels) return std::nullopt;
  for (const Relationship& r : *rels) {
    if (r.external || !RelationshipTypeIs(r.type, "table")) continue;
    const auto entry = zip_->Find(r.target);
    const auto xml = entry ? SmallPart(r.target) : std::nullopt;
    auto table = xml ? ParseTablePart(*xml) : std::nullopt;
    if (!table) return std::nullopt;
    const auto range = ParseRange(table->ref);
    tables.push_back({*entry, std::move(*table), range});
  }
  return tables;
}

std::string XlsxWorkbook::ColumnName(const Table& table, std::size_t column) const {
  if (const auto renamed = columnNames_.find(table.entry); renamed != columnNames_.end()) {
    if (const auto name = renamed->second.find(column); name != renamed->second.end())
      return name->second;
  }
  return DecodeStringEscapes(table.part.columns[column]);
}

bool XlsxWorkbook::ColumnsReferredTo(const Table& table) const {
  const std::string needle = table.part.displayName + "[";
  std::vector<std::size_t> parts = {table.entry};
  if (workbookPart_) parts.push_back(*workbookPart_);
  for (const Sheet& sheet : sheets_)
    if (sheet.entry) parts.push_back(*sheet.entry);
  // A part that cannot be read may refer to them too.
  return std::any_of(parts.begin(), parts.end(), [&](std::size_t entry) {
    return EntryContains(*zip_, zip_->Entries()[entry], needle).value_or(true);
  });
}

Expected<std::optional<XlsxWorkbook::ColumnRename>> XlsxWorkbook::HeaderRename(
    std::size_t sheetEntry, CellRef cell, const EnteredValue& entered, std::string_view text) {
  const std::vector<Table>* tables = TablesOf(sheetEntry);
  if (!tables) return Damaged("table part unreadable");
  for (const Table& table : *tables) {
    const auto& range = table.range;
    if (!range || table.part.headerRows < 1 || cell.row != range->first.row ||
        cell.column < range->first.column || cell.column > range->second.column)
      continue;
    const std::size_t column = cell.column - range->first.column;
    if (column >= table.part.columns.size())
      return Damaged("table part names fewer columns than its range");
    // Excel keeps a header cell's text and its column's name the same.
    if (entered.kind != EnteredValue::Kind::Text)
      return CannotWrite("a table's header cell takes a text");
    const std::string wanted = text::LowerAscii(text);
    for (std::size_t other = 0; other < table.part.columns.size(); ++other) {
      if (other != column && text::LowerAscii(ColumnName(table, other)) == wanted)
        return CannotWrite("the table has a column of that name");
    }
    if (ColumnsReferredTo(table))
      return CannotWrite("formulas refer to the table's columns by name");
    return std::optional<ColumnRename>(ColumnRename{table.entry, column});
  }
  return std::optional<ColumnRename>();
}

Outcome XlsxWorkbook::RenameColumns(std::map<std::size_t, std::string>& rewritten) const {
  for (const auto& [entry, names] : columnNames_) {
    auto xml = SmallPart(zip_->Entries()[entry].name);
    for (const auto& [column, name] : names) {
      if (xml) xml = WithTableColumnName(*xml, column, name);
    }
    if (!xml) return Damaged("table part cannot be rewritten");
    rewritten[entry] = std::move(*xml);
  }
  return {};
}

std::optional<std::map<std::size_t, std::string>> XlsxWorkbook::CalcChainRemoval() const {
  const auto& entries = zip_->Entries();
  std::map<std::size_t, std::string> rewritten;
  const auto rewrite = [&](std::size_t index, const auto& edit) {
    const auto xml = SmallPart(entries[index].name);
    const auto updated = xml ? edit(*xml) : std::nullopt;
    if (!updated) return false;
    if (*updated != *xml) rewritten[index] = *updated;
    return true;
  };
  if (workbookRels_ && !rewrite(*workbookRels_, [&](const std::string& xml) {
        return RemoveRelationship(xml, calcChainRelId_);
      }))
    return std::nullopt;
  if (calcChain_ && !rewrite(*contentTypes_, [&](const std::string& xml) {
        return RemoveContentTypeOverride(xml, entries[*calcChain_].name);
      }))
    return std::nullopt;
  return rewritten;
}

bool XlsxWorkbook::HoldsFormulas() const {
  if (calcChain_) return true;
  for (const Sheet& sheet : sheets_) {
    if (!sheet.entry) continue;
    if (const auto known = formulaSheets_.find(*sheet.entry); known != formulaSheets_.end()) {
      if (known->second) return true;
      continue;
    }
    // A part that cannot be read may hold formulas too.
    if (SheetHoldsFormula(*zip_, zip_->Entries()[*sheet.entry]).value_or(true)) return true;
  }
  return false;
}

Outcome XlsxWorkbook::AskForRecalculation(std::map<std::size_t, std::string>& rewritten) const {
  const auto xml = workbookPart_ ? SmallPart(zip_->Entries()[*workbookPart_].name) : std::nullopt;
  const auto request = xml ? WithFullCalcOnLoad(*xml) : std::nullopt;
  if (!request) return Damaged("workbook part cannot ask for a recalculation");
  if (*request != *xml) rewritten[*workbookPart_] = *request;
  return {};
}

Outcome XlsxWorkbook::WriteEntry(ZipWriter& writer, std::size_t index,
                                 const std::map<std::size_t, std::string>& rewritten) const {
  const ZipEntry& e = zip_->Entries()[index];
  if (const auto sheet = edits_.find(index); sheet != edits_.end() && !sheet->second.empty()) {
    std::vector<CellEdit> edits;
    std::vector<std::uint32_t> rows;
    for (const auto& [key, pending] : sheet->second) {
      edits.push_back(pending.edit);
      rows.push_back(pending.edit.cell.row);
    }
    // The written sheet is checked whole as it is inflated back from the file; once it
    // is large, on a thread of its own, so that the check and the inflate take turns no
    // longer. The check lives as long as the writer needs it (a small package's entries
    // are checked only when the package is finished).
    auto checking = std::make_shared<CheckedSheet>(std::move(rows));
    auto sound = std::make_shared<ContentCheck>(
        ContentCheck{[checking](std::string_view bytes) { return checking->worker.Push(bytes); },
                     [checking] { return checking->worker.Finish() && checking->checker.Finish(); },
                     "written sheet is not well-formed or out of order"});
    if (!writer.BeginEntry(e, std::move(sound))) return writer.Failure();
    if (const auto blocks = sheetBlocks_.find(index); blocks != sheetBlocks_.end()) {
      const auto resume = sheetResume_.find(index);
      const SheetResume* points = resume == sheetResume_.end() ? nullptr : &resume->second;
      if (auto written = WriteSplicedSheet(*zip_, e, blocks->second, points, edits, writer))
        return std::move(*written);
    }
    // Compressed whole where the old stream cannot be spliced.
    const bool spliced = SpliceSheet(
        *zip_, e, edits, [&](std::string_view bytes) { return writer.WriteEntryData(bytes); });
    if (writer.Failed()) return writer.Failure();
    if (!spliced) return Error::Make(ErrorCode::Damaged, "sheet cannot be spliced");
    if (!writer.EndEntry()) return writer.Failure();
    return {};
  }
  const auto part = rewritten.find(index);
  const bool written =
      part != rewritten.end()
          ? writer.BeginEntry(e) && writer.WriteEntryData(part->second) && writer.EndEntry()
          : writer.CopyRaw(*zip_, e);
  if (!written) return writer.Failure();
  return {};
}

Outcome XlsxWorkbook::WritePackage(platform::OutputFile& out) {
  const auto& entries = zip_->Entries();
  const bool dropCalcChain = dropCalcChain_ && !calcChainRelId_.empty();
  auto rewritten = dropCalcChain ? CalcChainRemoval() : std::map<std::size_t, std::string>();
  if (!rewritten) return Damaged("calculation chain cannot be removed");
  const bool edited =
      std::any_of(edits_.begin(), edits_.end(), [](const auto& e) { return !e.second.empty(); });
  if (Outcome renamed = RenameColumns(*rewritten); !renamed) return renamed;
  // Formulas that depend on the written cells hold stale results until recalculated.
  if (edited && HoldsFormulas()) {
    if (Outcome asked = AskForRecalculation(*rewritten); !asked) return asked;
  }
  // A part that is both an edited sheet and one of the parts rewritten or dropped for
  // the calculation chain or the recalculation is no sound package: refuse rather than
  // lose an edit.
  for (const auto& [index, cells] : edits_) {
    if (!cells.empty() &&
        (rewritten->count(index) || (dropCalcChain && calcChain_ && *calcChain_ == index)))
      return Damaged("edited sheet is also a rewritten part");
  }
  ZipWriter writer(out, zip_->FileSize());
  if (!edited && !dropCalcChain) {
    // Nothing to change: the copy is the file itself, byte for byte.
    if (!writer.CopyFile(*zip_)) return writer.Failure();
  } else {
    // Entries are written in the order they lie in the source file.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return entries[a].localOffset < entries[b].localOffset;
    });
    std::vector<std::size_t> sourceOf;  // source entry of each written one
    for (const std::size_t i : order) {
      if (dropCalcChain && calcChain_ && i == *calcChain_) continue;
      if (Outcome written = WriteEntry(writer, i, *rewritten); !written) return written;
      sourceOf.push_back(i);
    }
    // The central directory keeps the source's order of entries.
    std::vector<std::size_t> directory(sourceOf.size());
    for (std::size_t k = 0; k < directory.size(); ++k) directory[k] = k;
    std::sort(directory.begin(), directory.end(),
              [&](std::size_t a, std::size_t b) { return sourceOf[a] < sourceOf[b]; });
    if (!writer.Finish(zip_->Comment(), directory)) return writer.Failure();
  }
  return CheckWrittenPackage(ReadableFile::Of(out), writer.Written(), writer.Copied());
}

Outcome XlsxWorkbook::SaveTo(platform::OutputFile& out) { return WritePackage(out); }

}  // namespace

OpenResult OpenXlsxFile(std::shared_ptr<const platform::InputFile> file, const ReadHint& hint) {
  return XlsxWorkbook::Open(ReadableFile::Of(std::move(file)), hint);
}

OpenResult OpenXlsxFile(ReadableFile file, const ReadHint& hint) {
  return XlsxWorkbook::Open(std::move(file), hint);
}

OpenResult OpenXlsxFile(const std::string& path) {
  auto file = OpenWorkbookInput(path);
  if (!file) return OpenResult{nullptr, file.error()};
  return OpenXlsxFile(std::move(*file));
}

}  // namespace tessaly::workbook
