#include "workbook/xls/XlsWorkbook.h"

#include <algorithm>
#include <deque>
#include <future>
#include <set>
#include <system_error>
#include <type_traits>

#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/core/ValueText.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/ByteSource.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/CellValues.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/Globals.h"
#include "workbook/xls/InParts.h"
#include "workbook/xls/Recalculation.h"
#include "workbook/xls/SheetEdit.h"
#include "workbook/xls/SheetMap.h"
#include "workbook/xls/StoredCell.h"
#include "workbook/xls/StreamOffsets.h"
#include "workbook/xls/WrittenFileCheck.h"

namespace tessaly::workbook {
namespace {

using namespace xls;

constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{1} << 30;

Error Refusal(ErrorCode code, const char* why) { return Error::Make(code, why); }
Error CannotWrite(const char* why) { return Error::Make(ErrorCode::CannotWrite, why); }

// `work` started on a thread of its own for a stream large enough to be worth one (a
// thread costs more than the work of a small stream); otherwise, or when no thread can be
// had, it runs when its result is asked for. The future waits for it when let go.
template <typename Work>
std::future<std::invoke_result_t<Work>> StartBeside(std::string_view stream, Work work) {
  if (WorthAThread(stream.size())) {
    try {
      return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
    }
  }
  return std::async(std::launch::deferred, std::move(work));
}

class XlsWorkbook final : public WorkbookFile {
 public:
  static OpenResult Open(std::shared_ptr<const platform::InputFile> input);

  GridSize Grid() const override { return kXlsGrid; }
  int SheetCount() const override { return static_cast<int>(globals_.sheets.size()); }
  std::vector<SheetInfo> Sheets() const override;
  std::string ReadCell(int sheet, CellRef cell) override;
  Outcome WriteCell(int sheet, CellRef cell, std::string_view text) override;
  Expected<std::string> StoredCell(int sheet, CellRef cell) override;
  Outcome RestoreCell(int sheet, CellRef cell, std::string_view stored) override;
  Outcome SaveTo(platform::OutputFile& out) override;

 private:
  // The layout of a sheet that holds cells, or null.
  const SheetLayout* CellSheet(int sheet) const;
  // Where the cell lies: the read, the stored copy and the write of one cell ask in turn,
  // and the answer holds until the records change place.
  CellLocation Locate(int sheet, const SheetLayout& layout, CellRef cell);
  // Finds every sheet's layout and checks what the edits rely on.
  Outcome MapAndCheckSheets();
  // A shared string for `text`: an identical plain one, or the next index (appended).
  std::optional<std::uint32_t> StringIndex(std::u16string_view text, bool& append) const;
  // Gives where the appended string starts, when there is one. The sheets' layouts move
  // with the records added.
  bool RewriteSst(const std::u16string* append, std::int64_t totalChange,
                  std::optional<SstPosition>& appended);
  // After the records of an edit changed place: the sheets' layouts found again, which
  // only the edited stretch is scanned for. false leaves the workbook unusable.
  bool Spliced(RecordSplice splice);
  // After a cell of `sheet` was changed: the sheet's offsets are rebuilt at the save,
  // and the globals are parsed again from the edited records (the strings' positions
  // kept, with the appended one's).
  Outcome NoteEdited(int sheet, const std::optional<SstPosition>& appended);
  // Gives the edited records their positions and lays out the stream they form as pieces:
  // views of the stream read and of the edited records, not joined into a new buffer. The
  // records, the globals and the sheets' layouts go on describing that stream. false
  // leaves the workbook unusable.
  bool Rebase();
  Outcome WriteChecked(platform::OutputFile& out);

  CompoundFile file_;  // every stream but the Workbook stream, which is in stream_
  int workbookEntry_ = -1;
  // The Workbook stream read, in a buffer of its own (never zero-filled); records_ point
  // into it and into arena_, and the save sets flags of its records in place.
  std::shared_ptr<char[]> streamBuffer_;
  std::string_view stream_;
  RecordStream records_;
  // The stream to write: pieces of stream_, arena_ and headers_ (empty: stream_ as read).
  std::vector<std::string_view> pieces_;
  std::deque<std::string> headers_;
  Globals globals_;
  std::vector<SheetLayout> sheets_;  // of records_, in tab order
  struct Located {
    int sheet;
    CellRef cell;
    CellLocation where;
  };
  std::optional<Located> located_;
  std::deque<std::string> arena_;
  std::vector<bool> edited_;  // sheets whose INDEX and DBCELLs are rebuilt and checked
  bool pending_ = false;      // edits not yet laid out in pieces_
  bool laidOut_ = false;      // the positions were written anew (EXTSST included)
  std::set<KeptFormula> restoredFormulas_;  // formula cells put back as they were stored
  bool broken_ = false;
  std::uint32_t labelSstMismatch_ = 0;
  bool sstTrailingBytes_ = false;
  std::uint32_t sstStringsRead_ = 0;
};

OpenResult Refuse(Error reason) { return OpenResult{nullptr, std::move(reason)}; }

// What an open reads beside the mapping of the sheets: the shared strings, and how many
// LABELSST records refer to them.
struct StringsRead {
  Expected<std::optional<SharedStrings>> strings;
  std::uint32_t labelSst = 0;
};

// The globals of the edited records, the shared strings taken to lie where `sstLayout`
// says (its positions taken over).
Expected<Globals> ReparseGlobals(const std::vector<Record>& records,
                                 std::optional<SharedStrings> sstLayout) {
  return sstLayout ? ParseGlobals(records, std::move(*sstLayout)) : ParseGlobals(records);
}

OpenResult XlsWorkbook::Open(std::shared_ptr<const platform::InputFile> input) {
  FileSource source(ReadableFile::Of(std::move(input)));
  if (source.Size() > kMaxFileSize)
    return Refuse(Refusal(ErrorCode::TooLarge, "file larger than 1 GiB"));
  auto workbook = std::make_unique<XlsWorkbook>();
  auto file = ReadCompoundFile(source, nullptr, StreamStorage::Buffers);
  if (!file) return Refuse(file.error());
  workbook->file_ = std::move(*file);
  if (FindRootStream(workbook->file_, u"EncryptedPackage") >= 0)
    return Refuse(Refusal(ErrorCode::Unsupported, "encrypted package"));
  workbook->workbookEntry_ = FindRootStream(workbook->file_, u"Workbook");
  if (FindRootStream(workbook->file_, u"Book") >= 0) {
    return Refuse(workbook->workbookEntry_ >= 0
                      ? Refusal(ErrorCode::Unsupported, "dual-format workbook")
                      : Refusal(ErrorCode::Unsupported, "BIFF5 workbook"));
  }
  if (workbook->workbookEntry_ < 0)
    return Refuse(Refusal(ErrorCode::NotWorkbook, "no Workbook stream"));
  DirectoryEntry& entry = workbook->file_.entries[workbook->workbookEntry_];
  workbook->streamBuffer_ = std::move(entry.buffer);
  if (!entry.pieces.empty()) workbook->stream_ = entry.pieces.front();
  entry.pieces.clear();
  auto records = ParseRecords(workbook->stream_);
  if (!records) return Refuse(Refusal(ErrorCode::Damaged, "truncated or oversized record"));
  workbook->records_ = std::move(*records);
  auto globals = ParseGlobalsButStrings(workbook->records_.records);
  if (!globals) return Refuse(globals.error());
  workbook->globals_ = std::move(*globals);
  std::uint32_t labelSst = 0;
  {
    // The shared strings are walked, and the records that use them counted, beside the
    // mapping of the sheets, which reads only where the sheets lie; a fault in the strings
    // is told first, as the parse tells it.
    const XlsWorkbook& read = *workbook;
    std::future<StringsRead> walked = StartBeside(read.stream_, [&read] {
      return StringsRead{WalkSharedStrings(read.records_.records, read.globals_),
                         CountLabelSst(read.records_.records)};
    });
    const Outcome sheets = workbook->MapAndCheckSheets();
    StringsRead strings = walked.get();
    if (!strings.strings) return Refuse(strings.strings.error());
    if (!sheets) return Refuse(sheets.error());
    workbook->globals_.strings = std::move(*strings.strings);
    labelSst = strings.labelSst;
  }
  workbook->edited_.assign(workbook->globals_.sheets.size(), false);
  if (workbook->globals_.strings) {
    workbook->labelSstMismatch_ = workbook->globals_.strings->total - labelSst;
    workbook->sstTrailingBytes_ = workbook->globals_.strings->trailingBytes;
    workbook->sstStringsRead_ = workbook->globals_.strings->unique;
  }
  return OpenResult{std::move(workbook), {}};
}

Outcome XlsWorkbook::MapAndCheckSheets() {
  const std::vector<Record>& records = records_.records;
  SheetMap map = MapSheets(records, globals_);
  switch (map.fault) {
    case SheetMap::Fault::None:
      break;
    case SheetMap::Fault::OffBof:
      return Refusal(ErrorCode::Damaged, "a sheet position does not lead to its BOF");
    case SheetMap::Fault::Overlap:
      return Refusal(ErrorCode::Damaged, "sheet substreams overlap");
    case SheetMap::Fault::Broken:
      return Refusal(ErrorCode::Damaged, "sheet substream broken");
  }
  // Each sheet's BOF, then its cells, sheet after sheet: the first fault in that order is
  // told. The cells of the sheets before the first bad BOF are checked together.
  std::size_t goodBofs = 0;
  while (goodBofs < map.sheets.size()) {
    const Record& bof = records[map.sheets[goodBofs].bof];
    if (bof.data.size() < 4 || Le16(bof.data, 0) != 0x0600) break;
    ++goodBofs;
  }
  std::vector<RecordRun> cells;
  for (std::size_t s = 0; s < goodBofs; ++s) {
    for (const RowBlock& block : map.sheets[s].blocks)
      cells.push_back({block.cellsBegin, block.cellsEnd});
  }
  if (const std::size_t bad = FirstTruncatedCell(records, cells); bad != std::string::npos)
    return Error::At(ErrorCode::Damaged, records[bad].offset, "truncated cell record");
  if (goodBofs < map.sheets.size()) return Refusal(ErrorCode::Damaged, "sheet substream broken");
  sheets_ = std::move(map.sheets);
  return {};
}

const SheetLayout* XlsWorkbook::CellSheet(int sheet) const {
  if (broken_ || sheet < 1 || sheet > SheetCount()) return nullptr;
  const SheetEntry& entry = globals_.sheets[sheet - 1];
  if (entry.type != 0 && entry.type != 1) return nullptr;  // chart sheets and modules hold no cells
  const SheetLayout& layout = sheets_[sheet - 1];
  const std::uint16_t kind = Le16(records_.records[layout.bof].data, 2);
  return kind == 0x0010 || kind == 0x0040 ? &layout : nullptr;
}

CellLocation XlsWorkbook::Locate(int sheet, const SheetLayout& layout, CellRef cell) {
  if (!located_ || located_->sheet != sheet || !(located_->cell == cell))
    located_ = Located{sheet, cell, LocateCell(records_.records, layout, cell)};
  return located_->where;
}

bool XlsWorkbook::Spliced(RecordSplice splice) {
  located_.reset();
  if (ApplySplice(records_.records, splice, sheets_)) return true;
  broken_ = true;
  return false;
}

// BOUNDSHEET8: the type says chart, macro sheet or module; a worksheet substream whose
// WSBOOL has fDialog set is a dialog sheet.
SheetKind KindOf(const std::vector<Record>& records, const SheetEntry& entry, std::size_t bof) {
  constexpr std::uint16_t kDialogBit = 0x0010;
  switch (entry.type) {
    case 0:
      break;
    case 1:
      return SheetKind::Macro;
    case 2:
      return SheetKind::Chart;
    default:
      return SheetKind::Other;
  }
  for (std::size_t i = bof + 1; i < records.size() && records[i].type != rt::kEof; ++i) {
    if (records[i].type == rt::kWsBool && records[i].data.size() >= 2)
      return (Le16(records[i].data, 0) & kDialogBit) ? SheetKind::Dialog : SheetKind::Worksheet;
  }
  return SheetKind::Worksheet;
}

// The sheet name of BOUNDSHEET8: an 8-bit count, then the characters, from byte 6.
std::string SheetName(const Record& boundSheet) {
  const std::string_view d = boundSheet.data;
  if (d.size() < 6) return {};
  ContinuedReader reader(std::vector<std::string_view>{d.substr(6)});
  std::u16string name;
  if (!ReadUnicodeString(reader, false, name)) return {};
  return Utf16ToUtf8(name);
}

std::vector<SheetInfo> XlsWorkbook::Sheets() const {
  std::vector<SheetInfo> sheets;
  if (broken_) return sheets;
  for (std::size_t i = 0; i < globals_.sheets.size(); ++i) {
    const SheetEntry& entry = globals_.sheets[i];
    sheets.push_back({SheetName(records_.records[entry.boundSheet]),
                      KindOf(records_.records, entry, sheets_[i].bof)});
  }
  return sheets;
}

std::string XlsWorkbook::ReadCell(int sheet, CellRef cell) {
  const SheetLayout* layout = CellSheet(sheet);
  if (!layout || cell.row >= kXlsGrid.rows || cell.column >= kXlsGrid.columns) return "";
  const std::vector<Record>& records = records_.records;
  const CellLocation where = Locate(sheet, *layout, cell);
  if (where.record == kNone) return "";
  const auto column = static_cast<std::uint16_t>(cell.column);
  const CellValue value =
      ReadCellValue(records, where.record, column, globals_.strings ? &*globals_.strings : nullptr);
  return CellValueToText(value, XfIsDate(globals_, CellXf(records[where.record], column)),
                         globals_.date1904);
}

std::optional<std::uint32_t> XlsWorkbook::StringIndex(std::u16string_view text,
                                                      bool& append) const {
  append = false;
  if (!globals_.strings) return std::nullopt;
  const SharedStrings& sst = *globals_.strings;
  if (const auto found = FindPlainString(sst, text)) return found;
  if (sst.trailingBytes) return std::nullopt;  // a new string would not get the index it is given
  append = true;
  return static_cast<std::uint32_t>(sst.positions.size());
}

bool XlsWorkbook::RewriteSst(const std::u16string* append, std::int64_t totalChange,
                             std::optional<SstPosition>& appended) {
  std::vector<Record>& records = records_.records;
  const std::size_t first = globals_.sst, count = globals_.sstParts;
  if (count == 0 || records[first].data.size() < 8) return false;
  // Only the counts in the first record and the end of the last one change.
  std::string head(records[first].data);
  std::uint32_t unique = Le32(head, 4);
  Put32(head, 0, static_cast<std::uint32_t>(Le32(head, 0) + totalChange));
  std::vector<std::string> tail;
  if (append) {
    tail.emplace_back(count == 1 ? std::string_view(head)
                                 : std::string_view(records[first + count - 1].data));
    const SstPosition at = AppendSstString(tail, *append);
    appended = SstPosition{static_cast<std::uint32_t>(count - 1 + at.part), at.offset};
    ++unique;
    if (count == 1) head = std::move(tail[0]);
  }
  Put32(head, 4, unique);
  arena_.push_back(std::move(head));
  records[first].data = arena_.back();
  std::vector<Record> added;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i == 0 && count == 1) continue;
    arena_.push_back(std::move(tail[i]));
    if (i == 0) {
      records[first + count - 1].data = arena_.back();
    } else {
      added.emplace_back(rt::kContinue, arena_.back(), kNewRecord);
    }
  }
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(first + count), added.begin(),
                 added.end());
  return Spliced({first + count, first + count, first + count + added.size()});
}

Outcome XlsWorkbook::WriteCell(int sheet, CellRef cell, std::string_view text) {
  const SheetLayout* layout = CellSheet(sheet);
  if (!layout || cell.row >= kXlsGrid.rows || cell.column >= kXlsGrid.columns)
    return CannotWrite("no worksheet cells there");
  const auto wide = Utf8ToUtf16(text);
  if (!wide) return CannotWrite("text is not UTF-8");
  if (wide->size() > kMaxCellLength)
    return Refusal(ErrorCode::TooLarge, "text longer than a cell holds");
  std::vector<Record>& records = records_.records;
  const CellLocation where = Locate(sheet, *layout, cell);
  if (Outcome writable = CellIsWritable(records, *layout, cell, where); !writable) return writable;
  if (Outcome shown = CellIsNotCovered(records, *layout, cell); !shown) return shown;

  const auto row = static_cast<std::uint16_t>(cell.row),
             column = static_cast<std::uint16_t>(cell.column);
  const std::uint16_t xf = where.record != kNone ? CellXf(records[where.record], column)
                                                 : NewCellXf(records, *layout, where, cell);
  const EnteredValue entered = TypeEnteredText(text, {.date = XfIsDate(globals_, xf),
                                                      .text = XfIsText(globals_, xf),
                                                      .date1904 = globals_.date1904});
  OwnedRecord record{rt::kBlank, BlankRecordData(row, column, xf)};
  bool append = false;
  switch (entered.kind) {
    case EnteredValue::Kind::Empty:
      if (where.record == kNone) return {};  // a missing cell is empty already
      break;
    case EnteredValue::Kind::Number:
      record = {rt::kNumber, NumberRecordData(row, column, xf, entered.number)};
      break;
    case EnteredValue::Kind::Text: {
      const auto index = StringIndex(*wide, append);
      if (!index) return CannotWrite("shared strings end in bytes of no string");
      record = {rt::kLabelSst, LabelSstRecordData(row, column, xf, *index)};
      break;
    }
  }
  // The shared-string counts follow the LABELSST records; check before changing anything.
  const std::uint16_t replaced = where.record != kNone ? records[where.record].type : 0;
  const std::int64_t totalChange = (record.type == rt::kLabelSst) - (replaced == rt::kLabelSst);
  if ((append || totalChange != 0) && !globals_.strings)
    return CannotWrite("no shared strings table");
  const auto splice = PutCell(records, arena_, *layout, where, cell, record);
  if (!splice) return CannotWrite("cell record cannot be put in place");
  if (!Spliced(*splice)) return Refusal(ErrorCode::Damaged, "edited sheet cannot be scanned");
  std::optional<SstPosition> appended;
  if ((append || totalChange != 0) && !RewriteSst(append ? &*wide : nullptr, totalChange, appended))
    return CannotWrite("shared strings table cannot be rewritten");
  restoredFormulas_.erase({sheet, cell.row, cell.column});
  return NoteEdited(sheet, appended);
}

Outcome XlsWorkbook::NoteEdited(int sheet, const std::optional<SstPosition>& appended) {
  edited_[sheet - 1] = true;
  pending_ = true;
  // The strings stay where they were, the appended one follows them: the table is not
  // walked again.
  std::optional<SharedStrings> sstLayout = std::move(globals_.strings);
  if (sstLayout && appended) sstLayout->positions.push_back(*appended);
  auto globals = ReparseGlobals(records_.records, std::move(sstLayout));
  if (!globals) return globals.error();
  globals_ = std::move(*globals);
  return {};
}

Expected<std::string> XlsWorkbook::StoredCell(int sheet, CellRef cell) {
  const SheetLayout* layout = CellSheet(sheet);
  if (!layout || cell.row >= kXlsGrid.rows || cell.column >= kXlsGrid.columns)
    return CannotWrite("no worksheet cells there");
  return StoredCellRecords(records_.records, Locate(sheet, *layout, cell), cell);
}

// The cell's records go back as they were stored; the shared-string counts follow the
// LABELSST records, as for a write. A string appended by the run stays in the table,
// unused.
Outcome XlsWorkbook::RestoreCell(int sheet, CellRef cell, std::string_view stored) {
  const SheetLayout* layout = CellSheet(sheet);
  if (!layout || cell.row >= kXlsGrid.rows || cell.column >= kXlsGrid.columns)
    return CannotWrite("no worksheet cells there");
  const auto cells = ParseStoredCell(stored, cell);
  if (!cells) return CannotWrite("stored bytes are not a cell record of this cell");
  std::vector<Record>& records = records_.records;
  const CellLocation where = Locate(sheet, *layout, cell);
  if (Outcome writable = CellIsWritable(records, *layout, cell, where); !writable) return writable;
  const bool storedLabelSst = !cells->empty() && cells->front().type == rt::kLabelSst;
  const bool replacedLabelSst =
      where.record != kNone && records[where.record].type == rt::kLabelSst;
  const std::int64_t totalChange = std::int64_t{storedLabelSst} - std::int64_t{replacedLabelSst};
  if (storedLabelSst &&
      (!globals_.strings || Le32(cells->front().data, 6) >= globals_.strings->positions.size()))
    return CannotWrite("stored cell names a shared string the table lacks");
  const auto splice = PutStoredCell(records, arena_, *layout, where, cell, *cells);
  if (!splice) return CannotWrite("cell record cannot be put in place");
  if (!Spliced(*splice)) return Refusal(ErrorCode::Damaged, "edited sheet cannot be scanned");
  // Put back exactly: a formula's record is not marked for recalculation at the save.
  const KeptFormula restored{sheet, cell.row, cell.column};
  if (!cells->empty() && cells->front().type == rt::kFormula) {
    restoredFormulas_.insert(restored);
  } else {
    restoredFormulas_.erase(restored);
  }
  std::optional<SstPosition> appended;
  if (totalChange != 0 && !RewriteSst(nullptr, totalChange, appended))
    return CannotWrite("shared strings table cannot be rewritten");
  return NoteEdited(sheet, appended);
}

bool XlsWorkbook::Rebase() {
  located_.reset();
  broken_ = true;  // until the records describe the stream laid out
  if (!WriteOffsets(records_.records, arena_, edited_, globals_, sheets_)) return false;
  MarkFormulasForRecalculation(records_.records, globals_, sheets_, restoredFormulas_);
  headers_.clear();
  // The pieces are laid out from the records' types and data, beside the placing of the
  // records, which sets only their offsets, and the parse that reads their data.
  std::future<std::vector<std::string_view>> pieces =
      StartBeside(stream_, [this] { return StreamPieces(records_, stream_, headers_); });
  PlaceRecords(records_.records);
  // The strings keep their places in the same records; the sheet positions are read anew.
  auto globals = ReparseGlobals(records_.records, std::move(globals_.strings));
  pieces_ = pieces.get();
  if (!globals) return false;
  globals_ = std::move(*globals);
  pending_ = false;
  broken_ = false;
  laidOut_ = true;
  return true;
}

Outcome XlsWorkbook::WriteChecked(platform::OutputFile& out) {
  // The shared strings are checked from the last one read on: an edit changes only the
  // counts at the table's head and what follows that string (an appended string, maybe in
  // a new CONTINUE record); every byte before it is copied as read, and the open walked
  // those strings, so their places hold in the stream written, which equals this one.
  // The check borrows their positions and gives them back.
  SharedStrings* strings = globals_.strings ? &*globals_.strings : nullptr;
  const StreamRules rules{edited_,
                          labelSstMismatch_,
                          sstTrailingBytes_,
                          strings,
                          sstStringsRead_ > 0 ? sstStringsRead_ - 1 : 0,
                          laidOut_};
  // The records are checked against the stream meant, which needs nothing of the file:
  // beside the write and its read-back, which leave the records and the strings alone.
  // Every way out of here waits for that check.
  std::future<Outcome> records = StartBeside(
      stream_, [&] { return CheckIntendedRecords(file_, workbookEntry_, records_, rules); });
  if (!WriteCompoundFile(file_, [&](std::string_view part) { return out.Write(part) == 0; }))
    return Refusal(ErrorCode::Io, "cannot write the file");
  // Read back through the file written, in pieces, compared with what was meant.
  FileSource back(ReadableFile::Of(out));
  if (Outcome bytes = CheckWrittenBytes(back, file_); !bytes) return bytes;
  return records.get();
}

Outcome XlsWorkbook::SaveTo(platform::OutputFile& out) {
  if (broken_ || (pending_ && !Rebase()))
    return Refusal(ErrorCode::Damaged, "edited workbook cannot be laid out");
  // The container holds the stream's pieces only while it is written and checked. Taken
  // back whatever happens, an exception (out of memory) included.
  struct TakeBack {
    DirectoryEntry& entry;
    ~TakeBack() { entry.pieces.clear(); }
  };
  DirectoryEntry& entry = file_.entries[workbookEntry_];
  entry.pieces = pieces_.empty() ? std::vector<std::string_view>{stream_} : pieces_;
  const TakeBack takeBack{entry};
  return WriteChecked(out);
}

}  // namespace

OpenResult OpenXlsFile(std::shared_ptr<const platform::InputFile> file) {
  return XlsWorkbook::Open(std::move(file));
}

OpenResult OpenXlsFile(const std::string& path) {
  auto file = OpenWorkbookInput(path);
  if (!file) return OpenResult{nullptr, file.error()};
  return OpenXlsFile(std::move(*file));
}

}  // namespace tessaly::workbook
