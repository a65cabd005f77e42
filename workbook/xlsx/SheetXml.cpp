#include "workbook/xlsx/SheetXml.h"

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

// The scan to one cell: the walk through the sheet, and what it gathers on the way (the
// column's and the row's style, an array formula that covers the cell, the cell itself).
class CellScan {
 public:
  enum class Next { Continue, Stop, Fail };
  explicit CellScan(CellRef cell) : cell_(cell) {}
  Next Step(EntryTokens& tokens, const XmlToken& t);
  std::optional<CellProbe> Result() const;

 private:
  void TakeColumnStyle(const XmlToken& col);
  Next EnterRow(EntryTokens& tokens, const XmlToken& row);
  Next EnterCell(const XmlToken& c);
  Next InCell(const XmlToken& t);

  CellRef cell_;
  SheetWalker walker_;
  SheetPosition pos_;
  int rowStyle_ = -1, columnStyle_ = -1;
  std::string element_;  // the target cell's bytes
  bool isTarget_ = false;
  bool blocked_ = false;
};

CellScan::Next CellScan::Step(EntryTokens& tokens, const XmlToken& t) {
  switch (walker_.Step(t)) {
    case SheetPlace::BeforeSheetData:
      if (t.IsOpen() && t.LocalName() == "col") TakeColumnStyle(t);  // also <col ...></col>
      return Next::Continue;
    case SheetPlace::SheetDataStart:
      return t.kind == XmlToken::Kind::EmptyTag ? Next::Stop : Next::Continue;
    case SheetPlace::SheetDataEnd:
      return Next::Stop;
    case SheetPlace::RowTag:
      return EnterRow(tokens, t);
    case SheetPlace::CellTag:
      return EnterCell(t);
    case SheetPlace::InCell:
      return InCell(t);
    case SheetPlace::CellEnd:
      if (!isTarget_) return Next::Continue;
      return Capture(element_, t) ? Next::Stop : Next::Fail;
    default:
      return Next::Continue;
  }
}

void CellScan::TakeColumnStyle(const XmlToken& col) {
  const auto min = ParseUnsigned(FindAttribute(col, "min").value_or(""));
  const auto max = ParseUnsigned(FindAttribute(col, "max").value_or(""));
  const auto style = ParseUnsigned(FindAttribute(col, "style").value_or(""));
  if (min && max && style && *min <= cell_.column + 1 && cell_.column + 1 <= *max &&
      *style < 0x7FFFFFFF)
    columnStyle_ = static_cast<int>(*style);
}

CellScan::Next CellScan::EnterRow(EntryTokens& tokens, const XmlToken& row) {
  if (!pos_.EnterRow(row)) return Next::Fail;
  if (pos_.row > cell_.row) return Next::Stop;
  if (pos_.row == cell_.row) {
    const auto custom = FindAttribute(row, "customFormat");
    const auto s = ParseUnsigned(FindAttribute(row, "s").value_or(""));
    if (custom && (*custom == "1" || *custom == "true") && s && *s < 0x7FFFFFFF)
      rowStyle_ = static_cast<int>(*s);
    return row.kind == XmlToken::Kind::EmptyTag ? Next::Stop : Next::Continue;
  }
  // A row before the cell: on to the next row without looking at its cells, unless it
  // holds what must be looked at (an array formula, markup that may hide tags).
  std::string_view passed;
  if (row.kind == XmlToken::Kind::StartTag)
    walker_.SkipRow(tokens, row, {"<!", "<?", "sheetData", "array", "dataTable"}, &passed);
  return Next::Continue;
}

CellScan::Next CellScan::EnterCell(const XmlToken& c) {
  if (!pos_.EnterCell(c)) return Next::Fail;
  if (pos_.row == cell_.row && pos_.column > cell_.column) return Next::Stop;
  isTarget_ = pos_.row == cell_.row && pos_.column == cell_.column;
  if (isTarget_) element_.assign(c.bytes);
  return isTarget_ && c.kind == XmlToken::Kind::EmptyTag ? Next::Stop : Next::Continue;
}

CellScan::Next CellScan::InCell(const XmlToken& t) {
  if (isTarget_) return Capture(element_, t) ? Next::Continue : Next::Fail;
  if (t.IsOpen() && t.LocalName() == "f") {
    // An array formula or data table is anchored at its range's top-left cell, so
    // every one that covers the cell starts before it.
    const auto ft = FindAttribute(t, "t");
    const auto ref = FindAttribute(t, "ref");
    if (ft && ref && (*ft == "array" || *ft == "dataTable")) {
      const auto range = ParseRange(*ref);
      if (range && Contains(*range, cell_)) blocked_ = true;
    }
  }
  return Next::Continue;
}

std::optional<CellProbe> CellScan::Result() const {
  if (!walker_.SheetDataSeen()) return std::nullopt;
  CellProbe probe;
  if (isTarget_) {
    probe.exists = true;
    if (!ReadCellElement(element_, probe)) return std::nullopt;
    probe.element = element_;
  } else {
    probe.style = rowStyle_ >= 0 ? rowStyle_ : columnStyle_;
  }
  if (blocked_) probe.blockedBy = "cell inside an array formula";
  return probe;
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
  return ref && ref->row == row && EnterColumn(ref->column);
}

bool SheetPosition::EnterCellOfAnyRowAt(std::optional<std::string_view> r) {
  if (!r) return EnterColumn(column + 1);
  const auto ref = CellRefOf(*r);
  return ref && EnterColumn(ref->column);
}

bool SheetPosition::EnterColumn(std::int64_t next) {
  if (row < 0 || next <= column || next >= kXlsxGrid.columns) return false;
  column = next;
  return true;
}

XmlTokenizer::Status EntryTokens::Next(XmlToken& token) {
  while (true) {
    const XmlTokenizer::Status st = tokenizer_.Next(token);
    if (st != XmlTokenizer::Status::NeedMore) return st;
    if (!ReadOn()) return XmlTokenizer::Status::Error;
  }
}

bool EntryTokens::ReadOn() {
  std::string_view chunk;
  switch (reader_.Next(&chunk)) {
    case ZipEntryReader::Status::Data:
      tokenizer_.Append(chunk);
      return true;
    case ZipEntryReader::Status::End:
      tokenizer_.Finish();
      return true;
    case ZipEntryReader::Status::Error:
      break;
  }
  return false;
}

XmlTokenizer::Skip EntryTokens::SkipToElement(std::string_view qname,
                                              std::initializer_list<std::string_view> stops,
                                              std::string_view* skipped) {
  while (true) {
    const XmlTokenizer::Skip st = tokenizer_.SkipToElement(qname, stops, skipped);
    if (st != XmlTokenizer::Skip::NeedMore) return st;
    if (!ReadOn()) return XmlTokenizer::Skip::Refused;
  }
}

bool EntryTokens::Raw(std::size_t n, std::string_view* bytes) {
  std::string_view chunk;
  while (tokenizer_.Unread().size() < n) {
    if (reader_.Next(&chunk) != ZipEntryReader::Status::Data) return false;
    tokenizer_.Append(chunk);
  }
  *bytes = tokenizer_.Unread().substr(0, n);
  tokenizer_.Pass(n);
  return true;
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
  CellScan scan(cell);
  XmlToken t;
  while (true) {
    const XmlTokenizer::Status st = tokens.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return std::nullopt;
    const CellScan::Next next = scan.Step(tokens, t);
    if (next == CellScan::Next::Fail) return std::nullopt;
    if (next == CellScan::Next::Stop) break;
  }
  return scan.Result();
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
