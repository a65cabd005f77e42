#include "workbook/xlsx/SheetXml.h"

#include <algorithm>
#include <charconv>

#include "workbook/xlsx/SheetWalker.h"
#include "workbook/xlsx/XmlText.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kMaxCellBytes = 16u << 20;

bool Contains(const std::pair<CellRef, CellRef>& range, CellRef cell) {
  return cell.row >= range.first.row && cell.row <= range.second.row &&
         cell.column >= range.first.column && cell.column <= range.second.column;
}

// Appends the token to a captured element; false when the element grows too large.
bool Capture(std::string& element, const XmlToken& t) {
  if (element.size() + t.bytes.size() > kMaxCellBytes) return false;
  element += t.bytes;
  return true;
}

// Reads what the captured `<c>` element holds into the probe.
bool ReadCellElement(std::string_view element, CellProbe& probe) {
  XmlTokenizer tok;
  tok.Append(element);
  tok.Finish();
  XmlToken t;
  int depth = 0;
  bool inValue = false;
  std::string rawValue;
  std::size_t isBegin = std::string_view::npos;
  std::size_t offset = 0;
  while (true) {
    const XmlTokenizer::Status st = tok.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token) return false;
    const std::size_t at = offset;
    offset += t.bytes.size();
    if (t.IsOpen() && depth == 0) {
      if (const auto s = FindAttribute(t, "s")) {
        const auto v = ParseUnsigned(*s);
        probe.style = v && *v < 0x7FFFFFFF ? static_cast<int>(*v) : -1;
      }
      if (const auto type = FindAttribute(t, "t")) probe.type = std::string(*type);
    } else if (t.IsOpen() && depth == 1) {
      const std::string_view name = t.LocalName();
      if (name == "f") {
        probe.hasFormula = true;
        const auto ft = FindAttribute(t, "t");
        if (ft && *ft == "shared" && FindAttribute(t, "ref"))
          probe.blockedBy = "shared formula anchor";
        if (ft && *ft == "array") probe.blockedBy = "cell inside an array formula";
        if (ft && *ft == "dataTable") probe.blockedBy = "cell inside a data table";
      } else if (name == "v" && t.kind == XmlToken::Kind::StartTag) {
        inValue = true;
      } else if (name == "is") {
        isBegin = at;
        if (t.kind == XmlToken::Kind::EmptyTag) isBegin = std::string_view::npos;
      }
    } else if (inValue && depth == 2 &&
               (t.kind == XmlToken::Kind::Text || t.kind == XmlToken::Kind::CData)) {
      if (t.kind == XmlToken::Kind::CData) {
        rawValue += t.bytes.substr(9, t.bytes.size() - 12);
      } else {
        const auto decoded = DecodeXmlEntities(t.bytes);
        if (!decoded) return false;
        rawValue += *decoded;
      }
    }
    if (t.kind == XmlToken::Kind::StartTag) ++depth;
    if (t.kind == XmlToken::Kind::EndTag) {
      --depth;
      if (depth == 1) inValue = false;
      if (depth == 1 && t.LocalName() == "is" && isBegin != std::string_view::npos) {
        const auto text = StringItemText(element.substr(isBegin, offset - isBegin));
        if (!text) return false;
        probe.inlineText = *text;
        isBegin = std::string_view::npos;
      }
    }
  }
  probe.value = DecodeStringEscapes(rawValue);
  return depth == 0;
}

// What a scan passes over rows before its cell short of: an array formula or data table
// there may cover the cell, markup may hide tags.
const std::initializer_list<std::string_view> kRowStops = {"<!", "<?", "sheetData", "array",
                                                           "dataTable"};

// The scan to some cells, each as a scan to it alone goes: the walk through the sheet,
// and what it gathers on the way for each (the column's and the row's style, an array
// formula that covers the cell, the cell itself). The cells are read in order; the one
// read now is the front, the walk goes on to the next once it is read.
class CellScan {
 public:
  enum class Next { Continue, Stop, Fail };
  // `cells` sorted by position, each once.
  explicit CellScan(const std::vector<CellRef>& cells);
  Next Step(EntryTokens& tokens, const XmlToken& t);
  // Reads every cell not read yet as the walk stands (the sheet ended).
  void FinishAll();
  // What was read of the cells so far, in their order.
  std::vector<std::optional<CellProbe>>& Results() { return results_; }
  // How many of the results are those of a scan to each cell alone.
  std::size_t Sure() const { return std::min(sure_, results_.size()); }

 private:
  struct Target {
    CellRef cell;
    int rowStyle = -1, columnStyle = -1;
    std::string element;  // the cell's bytes
    bool blocked = false;
  };
  // A row walked for its cells while a later cell lies past it: where a scan of that one
  // alone passes over the row to (its next row's start), or nothing when such a scan
  // walks the row token by token too.
  struct RowPass {
    std::int64_t row;
    std::string name;
    std::optional<std::uint64_t> end;
  };

  bool Done() const { return front_ == targets_.size(); }
  Target& Front() { return targets_[front_]; }
  // The front cell is read: found in the sheet or not.
  void Finish(bool found);
  std::optional<CellProbe> ResultOf(const Target& target, bool found) const;
  void TakeColumnStyle(const XmlToken& col);
  Next EnterRow(EntryTokens& tokens, const XmlToken& row);
  Next EnterCell(EntryTokens& tokens, const XmlToken& c);
  Next InCell(const XmlToken& t);
  // After a cell was read in the row in hand: on to the next one.
  Next AfterRead(EntryTokens& tokens);

  std::vector<Target> targets_;
  std::size_t front_ = 0;
  std::vector<std::optional<CellProbe>> results_;
  SheetWalker walker_;
  SheetPosition pos_;
  bool inFront_ = false;  // the walk is inside the front cell's element
  std::optional<RowPass> rowPass_;
  std::size_t sure_ = static_cast<std::size_t>(-1);
};

CellScan::CellScan(const std::vector<CellRef>& cells) {
  for (const CellRef cell : cells) {
    Target target;
    target.cell = cell;
    targets_.push_back(std::move(target));
  }
}

CellScan::Next CellScan::Step(EntryTokens& tokens, const XmlToken& t) {
  switch (walker_.Step(t)) {
    case SheetPlace::BeforeSheetData:
      if (t.IsOpen() && t.LocalName() == "col") TakeColumnStyle(t);  // also <col ...></col>
      return Next::Continue;
    case SheetPlace::SheetDataStart:
      if (t.kind != XmlToken::Kind::EmptyTag) return Next::Continue;
      FinishAll();
      return Next::Stop;
    case SheetPlace::SheetDataEnd:
      FinishAll();
      return Next::Stop;
    case SheetPlace::RowTag:
      return EnterRow(tokens, t);
    case SheetPlace::CellTag:
      return EnterCell(tokens, t);
    case SheetPlace::InCell:
      return InCell(t);
    case SheetPlace::CellEnd:
      if (!inFront_) return Next::Continue;
      if (!Capture(Front().element, t)) return Next::Fail;
      Finish(true);
      return AfterRead(tokens);
    default:
      return Next::Continue;
  }
}

void CellScan::FinishAll() {
  if (!Done()) Finish(inFront_);
  while (!Done()) Finish(false);
}

void CellScan::Finish(bool found) {
  // A cell past a row walked for its cells is read as a scan to it alone reads it only
  // once the walk left that row where such a scan passed over it (it never did here).
  if (rowPass_ && rowPass_->end && Front().cell.row > rowPass_->row)
    sure_ = std::min(sure_, results_.size());
  results_.push_back(ResultOf(Front(), found));
  ++front_;
  inFront_ = false;
}

void CellScan::TakeColumnStyle(const XmlToken& col) {
  const auto min = ParseUnsigned(FindAttribute(col, "min").value_or(""));
  const auto max = ParseUnsigned(FindAttribute(col, "max").value_or(""));
  const auto style = ParseUnsigned(FindAttribute(col, "style").value_or(""));
  if (!min || !max || !style || *style >= 0x7FFFFFFF) return;
  for (Target& target : targets_)
    if (*min <= target.cell.column + 1 && target.cell.column + 1 <= *max)
      target.columnStyle = static_cast<int>(*style);
}

CellScan::Next CellScan::EnterRow(EntryTokens& tokens, const XmlToken& row) {
  if (!pos_.EnterRow(row)) return Next::Fail;
  // Out of a row walked for its cells: a scan of a later cell alone passed over that row
  // to where its look said; unless that is here, the later cells are not read as such.
  const std::uint64_t here = tokens.Offset() - row.bytes.size();
  if (!(rowPass_ && rowPass_->end && *rowPass_->end != here)) rowPass_.reset();
  while (!Done() && pos_.row > Front().cell.row) Finish(false);
  if (Done()) return Next::Stop;
  if (rowPass_) return Next::Fail;
  if (pos_.row == Front().cell.row) {
    const auto custom = FindAttribute(row, "customFormat");
    const auto s = ParseUnsigned(FindAttribute(row, "s").value_or(""));
    const bool styled = custom && (*custom == "1" || *custom == "true") && s && *s < 0x7FFFFFFF;
    std::size_t past = front_;  // the first cell of a later row
    for (; past < targets_.size() && targets_[past].cell.row == pos_.row; ++past)
      if (styled) targets_[past].rowStyle = static_cast<int>(*s);
    if (row.kind == XmlToken::Kind::EmptyTag) {
      while (front_ < past) Finish(false);
      return Done() ? Next::Stop : Next::Continue;
    }
    if (past < targets_.size()) {
      std::string name(row.name);  // the token's bytes do not outlive the look
      rowPass_ = RowPass{pos_.row, name, tokens.FindElement(name, kRowStops)};
    }
    return Next::Continue;
  }
  // A row before the cell: on to the next row without looking at its cells, unless it
  // holds what must be looked at.
  std::string_view passed;
  if (row.kind == XmlToken::Kind::StartTag) walker_.SkipRow(tokens, row, kRowStops, &passed);
  return Next::Continue;
}

CellScan::Next CellScan::EnterCell(EntryTokens& tokens, const XmlToken& c) {
  if (!pos_.EnterCell(c)) return Next::Fail;
  inFront_ = false;
  bool read = false;  // a cell was read at this one
  while (!Done() && pos_.row == Front().cell.row && pos_.column > Front().cell.column) {
    Finish(false);
    read = true;
  }
  if (!Done() && pos_.row == Front().cell.row && pos_.column == Front().cell.column) {
    Front().element.assign(c.bytes);
    inFront_ = true;
    if (c.kind != XmlToken::Kind::EmptyTag) return Next::Continue;
    Finish(true);
    read = true;
  }
  return read ? AfterRead(tokens) : Next::Continue;
}

CellScan::Next CellScan::InCell(const XmlToken& t) {
  if (inFront_ && !Capture(Front().element, t)) return Next::Fail;
  if (t.IsOpen() && t.LocalName() == "f") {
    // An array formula or data table is anchored at its range's top-left cell, so
    // every one that covers a cell starts before it.
    const auto ft = FindAttribute(t, "t");
    const auto ref = FindAttribute(t, "ref");
    if (ft && ref && (*ft == "array" || *ft == "dataTable")) {
      const auto range = ParseRange(*ref);
      for (std::size_t i = front_ + (inFront_ ? 1 : 0); range && i < targets_.size(); ++i)
        if (Contains(*range, targets_[i].cell)) targets_[i].blocked = true;
    }
  }
  return Next::Continue;
}

// A scan of the next cell alone, when it lies in a later row, passed over this row from
// its start where the look at the row's start said, or walked it token by token (as
// this walk does on). The walk passes over the rest of the row to that same place, or
// fails when it is past it already.
CellScan::Next CellScan::AfterRead(EntryTokens& tokens) {
  if (Done()) return Next::Stop;
  if (Front().cell.row == pos_.row) return Next::Continue;
  if (!rowPass_) return Next::Fail;
  if (!rowPass_->end) return Next::Continue;
  std::string_view passed;
  if (tokens.Offset() > *rowPass_->end ||
      !walker_.SkipRestOfRow(tokens, rowPass_->name, kRowStops, &passed) ||
      tokens.Offset() != *rowPass_->end)
    return Next::Fail;
  return Next::Continue;
}

std::optional<CellProbe> CellScan::ResultOf(const Target& target, bool found) const {
  if (!walker_.SheetDataSeen()) return std::nullopt;
  CellProbe probe;
  if (found) {
    probe.exists = true;
    if (!ReadCellElement(target.element, probe)) return std::nullopt;
    probe.element = target.element;
  } else {
    probe.style = target.rowStyle >= 0 ? target.rowStyle : target.columnStyle;
  }
  if (target.blocked) probe.blockedBy = "cell inside an array formula";
  return probe;
}

// The walk of `scan` over `tokens`; with `sureOnly`, only as far as the tokens cannot
// depend on how the content's pieces were cut (EntryTokens::NearLimits).
std::vector<std::optional<CellProbe>> Walk(EntryTokens& tokens, CellScan& scan, bool sureOnly) {
  XmlToken t;
  std::size_t sure = 0;  // the results read before any doubt
  while (true) {
    const XmlTokenizer::Status st = tokens.Next(t);
    if (sureOnly && tokens.NearLimits()) break;
    if (st == XmlTokenizer::Status::End) {
      scan.FinishAll();
      sure = scan.Results().size();
      break;
    }
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) break;
    const CellScan::Next next = scan.Step(tokens, t);
    if (sureOnly && tokens.NearLimits()) break;
    sure = scan.Results().size();
    if (next != CellScan::Next::Continue) break;
  }
  std::vector<std::optional<CellProbe>>& results = scan.Results();
  results.resize(std::min(sure, scan.Sure()));
  return std::move(results);
}

}  // namespace

std::optional<CellProbe> ParseCellElement(std::string_view element, CellRef cell) {
  XmlTokenizer tok;
  tok.Append(element);
  tok.Finish();
  XmlToken first;
  if (tok.Next(first) != XmlTokenizer::Status::Token || !first.IsOpen() || first.LocalName() != "c")
    return std::nullopt;
  if (const auto r = FindAttribute(first, "r")) {
    const auto ref = ParseCellAddress(*r, kXlsxGrid);
    if (!ref || !(*ref == cell)) return std::nullopt;
  }
  // The element must end where the bytes end: nothing before or after it.
  std::size_t length = first.bytes.size();
  int depth = first.kind == XmlToken::Kind::StartTag ? 1 : 0;
  XmlToken t;
  while (depth > 0 && tok.Next(t) == XmlTokenizer::Status::Token) {
    length += t.bytes.size();
    if (t.kind == XmlToken::Kind::StartTag) ++depth;
    if (t.kind == XmlToken::Kind::EndTag) --depth;
  }
  if (depth != 0 || length != element.size()) return std::nullopt;
  CellProbe probe;
  probe.exists = true;
  if (!ReadCellElement(element, probe)) return std::nullopt;
  probe.element = std::string(element);
  return probe;
}

std::optional<std::uint32_t> ParseUnsigned(std::string_view s) {
  std::uint32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

bool SheetPosition::EnterRow(const XmlToken& rowTag) {
  return EnterRowAt(FindAttribute(rowTag, "r"));
}

bool SheetPosition::EnterCell(const XmlToken& cellTag) {
  return EnterCellAt(FindAttribute(cellTag, "r"));
}

bool SheetPosition::EnterRowAt(std::optional<std::string_view> r) {
  std::int64_t next = row + 1;
  if (r) {
    const auto parsed = ParseUnsigned(*r);
    if (!parsed || *parsed == 0 || *parsed > kXlsxGrid.rows) return false;
    next = static_cast<std::int64_t>(*parsed) - 1;
  }
  if (next <= row || next >= kXlsxGrid.rows) return false;
  row = next;
  column = -1;
  return true;
}

namespace {

// A cell's `r`, read fast in the form sheets write it (one to three capital letters, a
// row without leading zero) and by ParseCellAddress otherwise; the same for every text.
std::optional<CellRef> CellRefOf(std::string_view r) {
  std::uint32_t column = 0;
  std::size_t i = 0;
  for (; i < r.size() && i < 3 && r[i] >= 'A' && r[i] <= 'Z'; ++i)
    column = column * 26 + static_cast<std::uint32_t>(r[i] - 'A' + 1);
  if (i == 0 || i == r.size() || r[i] < '1' || r[i] > '9' || r.size() - i > 7)
    return ParseCellAddress(r, kXlsxGrid);
  std::uint32_t row = 0;
  for (; i < r.size(); ++i) {
    if (r[i] < '0' || r[i] > '9') return ParseCellAddress(r, kXlsxGrid);
    row = row * 10 + static_cast<std::uint32_t>(r[i] - '0');
  }
  if (column > kXlsxGrid.columns || row > kXlsxGrid.rows) return std::nullopt;
  return CellRef{row - 1, column - 1};
}

}  // namespace

bool SheetPosition::EnterCellAt(std::optional<std::string_view> r) {
  if (!r) return EnterColumn(column + 1);
  const auto ref = CellRefOf(*r);
  return ref && EnterCellRef(*ref, false);
}

bool SheetPosition::EnterCellOfAnyRowAt(std::optional<std::string_view> r) {
  if (!r) return EnterColumn(column + 1);
  const auto ref = CellRefOf(*r);
  return ref && EnterCellRef(*ref, true);
}

bool SheetPosition::EnterCellRef(CellRef ref, bool anyRow) {
  return (anyRow || ref.row == row) && EnterColumn(ref.column);
}

bool SheetPosition::EnterColumn(std::int64_t next) {
  if (row < 0 || next <= column || next >= kXlsxGrid.columns) return false;
  column = next;
  return true;
}

EntryTokens::EntryTokens(const ZipArchive& archive, const ZipEntry& entry, Watch watch,
                         BlockRecorder* recorder)
    : reader_(archive, entry), watch_(std::move(watch)) {
  reader_.RecordBlocks(recorder);
}

XmlTokenizer::Status EntryTokens::Next(XmlToken& token) {
  while (true) {
    const XmlTokenizer::Status st = tokenizer_.Next(token);
    if (st == XmlTokenizer::Status::Token) NoteSize(token.bytes.size());
    if (st != XmlTokenizer::Status::NeedMore) return st;
    if (!ReadOn()) return XmlTokenizer::Status::Error;
  }
}

bool EntryTokens::ReadOn() {
  if (watchStopped_) return false;
  std::string_view chunk;
  switch (reader_.Next(&chunk)) {
    case ZipEntryReader::Status::Data:
      if (watch_ && !watch_(chunk)) {
        watchStopped_ = true;
        return false;
      }
      tokenizer_.Append(chunk);
      appended_ += chunk.size();
      return true;
    case ZipEntryReader::Status::End:
      tokenizer_.Finish();
      return true;
    case ZipEntryReader::Status::Error:
      readFailed_ = true;
      break;
  }
  return false;
}

bool EntryTokens::Drain() {
  if (watchStopped_) return false;
  std::string_view chunk;
  while (true) {
    switch (reader_.Next(&chunk)) {
      case ZipEntryReader::Status::Data:
        if (watch_ && !watch_(chunk)) {
          watchStopped_ = true;
          return false;
        }
        break;
      case ZipEntryReader::Status::End:
        return true;
      case ZipEntryReader::Status::Error:
        readFailed_ = true;
        return false;
    }
  }
}

std::optional<Error> EntryTokens::ReadFailure() const {
  if (!readFailed_) return std::nullopt;
  return reader_.Failure();
}

// The tokenizer refuses what grows past kMaxToken before it is whole; a read may add up
// to a piece at once, so near the limit another cut of the pieces may decide otherwise.
void EntryTokens::NoteSize(std::size_t size) {
  if (size + ZipEntryReader::kMaxChunk + 64 > XmlTokenizer::kMaxToken) nearLimits_ = true;
}

void EntryTokens::NoteSkip(XmlTokenizer::Skip skip, std::size_t passed, std::string_view qname) {
  NoteSize(skip == XmlTokenizer::Skip::Skipped ? passed + qname.size()
                                               : tokenizer_.Unread().size());
}

XmlTokenizer::Skip EntryTokens::SkipToElement(std::string_view qname,
                                              std::initializer_list<std::string_view> stops,
                                              std::string_view* skipped) {
  while (true) {
    const XmlTokenizer::Skip st = tokenizer_.SkipToElement(qname, stops, skipped);
    if (st != XmlTokenizer::Skip::NeedMore) {
      NoteSkip(st, st == XmlTokenizer::Skip::Skipped ? skipped->size() : 0, qname);
      return st;
    }
    if (!ReadOn()) return XmlTokenizer::Skip::Refused;
  }
}

bool EntryTokens::Raw(std::size_t n, std::string_view* bytes) {
  while (tokenizer_.Unread().size() < n) {
    const std::uint64_t before = appended_;
    if (!ReadOn() || appended_ == before) return false;  // a read error, or the entry ended
  }
  *bytes = tokenizer_.Unread().substr(0, n);
  tokenizer_.Pass(n);
  return true;
}

std::optional<std::uint64_t> EntryTokens::FindElement(
    std::string_view qname, std::initializer_list<std::string_view> stops) {
  while (true) {
    std::size_t distance = 0;
    const XmlTokenizer::Skip st = tokenizer_.FindElement(qname, stops, &distance);
    if (st != XmlTokenizer::Skip::NeedMore) {
      NoteSkip(st, distance, qname);
      if (st != XmlTokenizer::Skip::Skipped) return std::nullopt;
      return Offset() + distance;
    }
    if (!ReadOn()) return std::nullopt;
  }
}

std::optional<std::pair<CellRef, CellRef>> ParseRange(std::string_view ref) {
  const std::size_t colon = ref.find(':');
  const auto first = ParseCellAddress(ref.substr(0, colon), kXlsxGrid);
  if (!first) return std::nullopt;
  if (colon == std::string_view::npos) return std::pair{*first, *first};
  const auto second = ParseCellAddress(ref.substr(colon + 1), kXlsxGrid);
  if (!second) return std::nullopt;
  return std::pair{
      CellRef{std::min(first->row, second->row), std::min(first->column, second->column)},
      CellRef{std::max(first->row, second->row), std::max(first->column, second->column)}};
}

std::optional<CellProbe> ProbeCell(const ZipArchive& archive, const ZipEntry& sheet, CellRef cell) {
  EntryTokens tokens(archive, sheet);
  CellScan scan({cell});
  auto probes = Walk(tokens, scan, false);
  return probes.empty() ? std::nullopt : std::move(probes.front());
}

std::vector<std::optional<CellProbe>> ProbeCells(EntryTokens& tokens,
                                                 const std::vector<CellRef>& cells) {
  CellScan scan(cells);
  return Walk(tokens, scan, true);
}

std::optional<std::string> StringItemText(std::string_view element) {
  XmlTokenizer tok;
  tok.Append(element);
  tok.Finish();
  XmlToken t;
  int phonetic = 0;
  int inText = 0;
  std::string raw;
  while (true) {
    const XmlTokenizer::Status st = tok.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token) return std::nullopt;
    const std::string_view name = t.LocalName();
    if (t.kind == XmlToken::Kind::StartTag) {
      if (name == "rPh") ++phonetic;
      if (name == "t") ++inText;
    } else if (t.kind == XmlToken::Kind::EndTag) {
      if (name == "rPh") --phonetic;
      if (name == "t") --inText;
    } else if (inText > 0 && phonetic == 0) {
      if (t.kind == XmlToken::Kind::Text) {
        const auto decoded = DecodeXmlEntities(t.bytes);
        if (!decoded) return std::nullopt;
        raw += *decoded;
      } else if (t.kind == XmlToken::Kind::CData) {
        raw += t.bytes.substr(9, t.bytes.size() - 12);
      }
    }
  }
  return DecodeStringEscapes(raw);
}

std::optional<std::string> ReadSharedString(const ZipArchive& archive, const ZipEntry& part,
                                            std::size_t index) {
  EntryTokens tokens(archive, part);
  XmlToken t;
  int depth = 0;
  std::size_t seen = 0;
  std::string element;
  bool capturing = false;
  int itemDepth = 0;
  while (true) {
    const XmlTokenizer::Status st = tokens.Next(t);
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return std::nullopt;
    if (capturing) {
      if (!Capture(element, t)) return std::nullopt;
      if (t.kind == XmlToken::Kind::StartTag) ++itemDepth;
      if (t.kind == XmlToken::Kind::EndTag && --itemDepth == 0) return StringItemText(element);
      continue;
    }
    if (depth == 1 && t.IsOpen() && t.LocalName() == "si") {
      if (seen++ == index) {
        if (t.kind == XmlToken::Kind::EmptyTag) return std::string();
        element.assign(t.bytes);
        capturing = true;
        itemDepth = 1;
        continue;
      }
      if (t.kind == XmlToken::Kind::StartTag) {
        // An item before the one needed: on to the next without looking inside.
        const std::string itemName(t.name);
        std::string_view passed;
        if (tokens.SkipToElement(itemName, {"<!", "<?"}, &passed) == XmlTokenizer::Skip::Skipped)
          continue;
      }
    }
    if (t.kind == XmlToken::Kind::StartTag) ++depth;
    if (t.kind == XmlToken::Kind::EndTag) --depth;
  }
}

}  // namespace tessaly::workbook::xlsx
