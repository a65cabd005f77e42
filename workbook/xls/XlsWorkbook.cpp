#include "workbook/xls/XlsWorkbook.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/FileOps.h"
#include "workbook/core/ValueText.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/CellValues.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/Globals.h"
#include "workbook/xls/LittleEndian.h"
#include "workbook/xls/SheetEdit.h"
#include "workbook/xls/StreamOffsets.h"
#include "workbook/xls/WrittenFileCheck.h"

namespace tessaly::workbook {
namespace {

using namespace xls;

constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{1} << 30;
constexpr std::size_t kMaxCellChars = 32767;

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileSize) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  bytes = std::move(data).str();
  return !in.bad();
}

class XlsWorkbook final : public WorkbookFile {
 public:
  static OpenResult Open(const std::string& path);

  GridSize Grid() const override { return kXlsGrid; }
  int SheetCount() const override { return static_cast<int>(globals_.sheets.size()); }
  std::string ReadCell(int sheet, CellRef cell) override;
  bool WriteCell(int sheet, CellRef cell, std::string_view text) override;
  bool SaveAs(const std::string& path) override;

 private:
  // The BOF index of a sheet that holds cells, or kNone.
  std::size_t CellSheetBof(int sheet) const;
  bool CheckSheets(std::string& error) const;
  // A shared string for `text`: an identical plain one, or the next index (appended).
  std::optional<std::uint32_t> StringIndex(const std::string& text, bool& append) const;
  bool RewriteSst(const std::u16string* append, std::int64_t totalChange);
  bool BuildStream(std::string& stream) const;
  bool WriteChecked(const std::string& path, const std::string& bytes) const;

  CompoundFile file_;
  int workbookEntry_ = -1;
  std::string stream_;  // the Workbook stream read; records_ points into it
  RecordStream records_;
  Globals globals_;
  std::deque<std::string> arena_;
  std::vector<bool> edited_;
  std::uint32_t labelSstMismatch_ = 0;
};

OpenResult Refuse(const std::string& reason) { return OpenResult{nullptr, reason}; }

OpenResult XlsWorkbook::Open(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return Refuse("cannot read the file");
  auto workbook = std::make_unique<XlsWorkbook>();
  std::string error;
  auto file = ReadCompoundFile(bytes, &error);
  if (!file) return Refuse(error);
  workbook->file_ = std::move(*file);
  if (FindRootStream(workbook->file_, u"Book") >= 0) return Refuse("BIFF5 or dual-format workbook");
  workbook->workbookEntry_ = FindRootStream(workbook->file_, u"Workbook");
  if (workbook->workbookEntry_ < 0) return Refuse("no Workbook stream");
  workbook->stream_ = std::move(workbook->file_.entries[workbook->workbookEntry_].data);
  auto records = ParseRecords(workbook->stream_);
  if (!records) return Refuse("truncated or oversized record");
  workbook->records_ = std::move(*records);
  auto globals = ParseGlobals(workbook->records_.records, &error);
  if (!globals) return Refuse(error);
  workbook->globals_ = std::move(*globals);
  if (!workbook->CheckSheets(error)) return Refuse(error);
  workbook->edited_.assign(workbook->globals_.sheets.size(), false);
  if (workbook->globals_.strings)
    workbook->labelSstMismatch_ = workbook->globals_.strings->total - CountLabelSst(workbook->records_.records);
  return OpenResult{std::move(workbook), ""};
}

bool XlsWorkbook::CheckSheets(std::string& error) const {
  const std::vector<Record>& records = records_.records;
  std::vector<std::size_t> bofs;
  if (!FindSheetBofs(records, globals_, bofs)) {
    error = "a sheet position does not lead to its BOF";
    return false;
  }
  // Sheets are disjoint substreams: one pass pairs every BOF with its EOF.
  std::unordered_map<std::size_t, std::size_t> endOf;
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].type == rt::kBof) open.push_back(i);
    if (records[i].type == rt::kEof && !open.empty()) {
      endOf[open.back()] = i;
      open.pop_back();
    }
  }
  std::vector<std::size_t> sorted = bofs;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const auto end = endOf.find(sorted[k]);
    if (end == endOf.end() || (k + 1 < sorted.size() && end->second >= sorted[k + 1])) {
      error = "sheet substreams overlap";
      return false;
    }
  }
  for (std::size_t bof : bofs) {
    const auto layout = records[bof].data.size() >= 4 ? ScanSheet(records, bof) : std::nullopt;
    if (!layout || layout->eof != endOf[bof] || Le16(records[bof].data, 0) != 0x0600) {
      error = "sheet substream broken";
      return false;
    }
    for (const RowBlock& block : layout->blocks) {
      for (std::size_t i = block.cellsBegin; i < block.cellsEnd; ++i) {
        if (IsCellRecord(records[i].type) && !CellSpanOf(records[i])) {
          error = "truncated cell record";
          return false;
        }
      }
    }
  }
  return true;
}

std::size_t XlsWorkbook::CellSheetBof(int sheet) const {
  if (sheet < 1 || sheet > SheetCount()) return kNone;
  const SheetEntry& entry = globals_.sheets[sheet - 1];
  if (entry.type != 0 && entry.type != 1) return kNone;  // chart sheets and modules hold no cells
  std::vector<std::size_t> bofs;
  if (!FindSheetBofs(records_.records, globals_, bofs)) return kNone;
  const std::size_t bof = bofs[sheet - 1];
  const std::uint16_t kind = Le16(records_.records[bof].data, 2);
  return kind == 0x0010 || kind == 0x0040 ? bof : kNone;
}

std::string XlsWorkbook::ReadCell(int sheet, CellRef cell) {
  const std::size_t bof = CellSheetBof(sheet);
  if (bof == kNone || cell.row >= kXlsGrid.rows || cell.column >= kXlsGrid.columns) return "";
  const std::vector<Record>& records = records_.records;
  const auto layout = ScanSheet(records, bof);
  if (!layout) return "";
  const CellLocation where = LocateCell(records, *layout, cell);
  if (where.record == kNone) return "";
  const auto column = static_cast<std::uint16_t>(cell.column);
  const CellValue value = ReadCellValue(records, where.record, column, globals_.strings ? &*globals_.strings : nullptr);
  return CellValueToText(value, XfIsDate(globals_, CellXf(records[where.record], column)), globals_.date1904);
}

std::optional<std::uint32_t> XlsWorkbook::StringIndex(const std::string& text, bool& append) const {
  append = false;
  if (!globals_.strings) return std::nullopt;
  const SharedStrings& sst = *globals_.strings;
  for (std::size_t i = 0; i < sst.texts.size(); ++i) {
    if (sst.plain[i] && sst.texts[i] == text) return static_cast<std::uint32_t>(i);
  }
  if (sst.trailingBytes) return std::nullopt;  // a new string would not get the index it is given
  append = true;
  return static_cast<std::uint32_t>(sst.texts.size());
}

bool XlsWorkbook::RewriteSst(const std::u16string* append, std::int64_t totalChange) {
  std::vector<Record>& records = records_.records;
  const std::size_t first = globals_.sst;
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < globals_.sstParts; ++i) parts.emplace_back(records[first + i].data);
  if (parts.empty() || parts[0].size() < 8) return false;
  std::uint32_t unique = Le32(parts[0], 4);
  if (append) {
    AppendSstString(parts, *append);
    ++unique;
  }
  Put32(parts[0], 0, static_cast<std::uint32_t>(Le32(parts[0], 0) + totalChange));
  Put32(parts[0], 4, unique);
  std::vector<Record> rewritten;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    arena_.push_back(std::move(parts[i]));
    rewritten.push_back({i == 0 ? rt::kSst : rt::kContinue, arena_.back(), kNewRecord});
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(first),
                records.begin() + static_cast<std::ptrdiff_t>(first + globals_.sstParts));
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(first), rewritten.begin(), rewritten.end());
  return true;
}

bool XlsWorkbook::WriteCell(int sheet, CellRef cell, std::string_view text) {
  const std::size_t bof = CellSheetBof(sheet);
  if (bof == kNone || cell.row >= kXlsGrid.rows || cell.column >= kXlsGrid.columns) return false;
  const auto wide = Utf8ToUtf16(text);
  if (!wide || wide->size() > kMaxCellChars) return false;
  std::vector<Record>& records = records_.records;
  const auto layout = ScanSheet(records, bof);
  if (!layout) return false;
  const CellLocation where = LocateCell(records, *layout, cell);
  if (!CellIsWritable(records, *layout, cell, where)) return false;

  const auto row = static_cast<std::uint16_t>(cell.row), column = static_cast<std::uint16_t>(cell.column);
  const std::uint16_t xf =
      where.record != kNone ? CellXf(records[where.record], column) : NewCellXf(records, *layout, where, cell);
  const EnteredValue entered =
      TypeEnteredText(text, XfIsDate(globals_, xf), XfIsText(globals_, xf), globals_.date1904);
  OwnedRecord record{rt::kBlank, BlankRecordData(row, column, xf)};
  bool append = false;
  switch (entered.kind) {
    case EnteredValue::Kind::Empty:
      if (where.record == kNone) return true;  // a missing cell is empty already
      break;
    case EnteredValue::Kind::Number:
      record = {rt::kNumber, NumberRecordData(row, column, xf, entered.number)};
      break;
    case EnteredValue::Kind::Text: {
      const auto index = StringIndex(std::string(text), append);
      if (!index) return false;
      record = {rt::kLabelSst, LabelSstRecordData(row, column, xf, *index)};
      break;
    }
  }
  // The shared-string counts follow the LABELSST records; check before changing anything.
  const std::uint16_t replaced = where.record != kNone ? records[where.record].type : 0;
  const std::int64_t totalChange = (record.type == rt::kLabelSst) - (replaced == rt::kLabelSst);
  if ((append || totalChange != 0) && !globals_.strings) return false;
  if (!PutCell(records, arena_, *layout, where, cell, record)) return false;
  if ((append || totalChange != 0) && !RewriteSst(append ? &*wide : nullptr, totalChange)) return false;
  edited_[sheet - 1] = true;
  auto globals = ParseGlobals(records, nullptr);
  if (!globals) return false;
  globals_ = std::move(*globals);
  return true;
}

bool XlsWorkbook::BuildStream(std::string& stream) const {
  bool edited = false;
  for (bool sheet : edited_) edited = edited || sheet;
  if (!edited) {
    stream = stream_;
    return true;
  }
  RecordStream copy{records_.records, records_.tail};
  std::deque<std::string> arena;
  if (!WriteOffsets(copy.records, arena, edited_)) return false;
  stream = SerialiseRecords(copy);
  return true;
}

bool XlsWorkbook::WriteChecked(const std::string& path, const std::string& bytes) const {
  platform::OutputFile out;
  if (out.CreateNew(path) != 0) return false;
  bool ok = out.Write(bytes) == 0 && out.Sync() == 0;
  ok = out.Close() == 0 && ok;
  std::string back;
  ok = ok && ReadWholeFile(path, back) && back == bytes;
  if (!ok) platform::RemoveFile(path);
  return ok;
}

bool XlsWorkbook::SaveAs(const std::string& path) {
  std::string stream;
  if (!BuildStream(stream)) return false;
  // The container holds the new stream only while it is written and checked.
  file_.entries[workbookEntry_].data = std::move(stream);
  const std::string bytes = WriteCompoundFile(file_);
  const StreamRules rules{edited_, labelSstMismatch_};
  const bool ok = CheckWrittenFile(bytes, file_, workbookEntry_, rules, nullptr) && WriteChecked(path, bytes);
  file_.entries[workbookEntry_].data.clear();
  return ok;
}

}  // namespace

OpenResult OpenXlsFile(const std::string& path) { return XlsWorkbook::Open(path); }

}  // namespace tessaly::workbook
