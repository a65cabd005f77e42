#include "workbook/xlsx/SheetXml.h"

#include <charconv>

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
        if (ft && *ft == "shared" && FindAttribute(t, "ref")) probe.blockedBy = "shared formula anchor";
        if (ft && *ft == "array") probe.blockedBy = "cell inside an array formula";
        if (ft && *ft == "dataTable") probe.blockedBy = "cell inside a data table";
      } else if (name == "v" && t.kind == XmlToken::Kind::StartTag) {
        inValue = true;
      } else if (name == "is") {
        isBegin = at;
        if (t.kind == XmlToken::Kind::EmptyTag) isBegin = std::string_view::npos;
      }
    } else if (inValue && depth == 2 && (t.kind == XmlToken::Kind::Text || t.kind == XmlToken::Kind::CData)) {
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

}  // namespace

std::optional<std::uint32_t> ParseUnsigned(std::string_view s) {
  std::uint32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

bool SheetPosition::EnterRow(const XmlToken& rowTag) { return EnterRowAt(FindAttribute(rowTag, "r")); }

bool SheetPosition::EnterCell(const XmlToken& cellTag) { return EnterCellAt(FindAttribute(cellTag, "r")); }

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

bool SheetPosition::EnterCellAt(std::optional<std::string_view> r) {
  std::int64_t next = column + 1;
  if (r) {
    const auto ref = ParseCellAddress(*r, kXlsxGrid);
    if (!ref || ref->row != row) return false;
    next = ref->column;
  }
  if (row < 0 || next <= column || next >= kXlsxGrid.columns) return false;
  column = next;
  return true;
}

XmlTokenizer::Status EntryTokens::Next(XmlToken& token) {
  while (true) {
    const XmlTokenizer::Status st = tokenizer_.Next(token);
    if (st != XmlTokenizer::Status::NeedMore) return st;
    std::string_view chunk;
    switch (reader_.Next(&chunk)) {
      case ZipEntryReader::Status::Data: tokenizer_.Append(chunk); break;
      case ZipEntryReader::Status::End: tokenizer_.Finish(); break;
      case ZipEntryReader::Status::Error: return XmlTokenizer::Status::Error;
    }
  }
}

XmlTokenizer::Skip EntryTokens::SkipToElement(std::string_view qname,
                                               std::initializer_list<std::string_view> stops,
                                               std::string_view* skipped) {
  while (true) {
    const XmlTokenizer::Skip st = tokenizer_.SkipToElement(qname, stops, skipped);
    if (st != XmlTokenizer::Skip::NeedMore) return st;
    std::string_view chunk;
    switch (reader_.Next(&chunk)) {
      case ZipEntryReader::Status::Data: tokenizer_.Append(chunk); break;
      case ZipEntryReader::Status::End: tokenizer_.Finish(); break;
      case ZipEntryReader::Status::Error: return XmlTokenizer::Skip::Refused;
    }
  }
}

std::optional<std::pair<CellRef, CellRef>> ParseRange(std::string_view ref) {
  const std::size_t colon = ref.find(':');
  const auto first = ParseCellAddress(ref.substr(0, colon), kXlsxGrid);
  if (!first) return std::nullopt;
  if (colon == std::string_view::npos) return std::pair{*first, *first};
  const auto second = ParseCellAddress(ref.substr(colon + 1), kXlsxGrid);
  if (!second) return std::nullopt;
  return std::pair{CellRef{std::min(first->row, second->row), std::min(first->column, second->column)},
                   CellRef{std::max(first->row, second->row), std::max(first->column, second->column)}};
}

std::optional<CellProbe> ProbeCell(const ZipArchive& archive, const ZipEntry& sheet, CellRef cell) {
  EntryTokens tokens(archive, sheet);
  CellProbe probe;
  XmlToken t;
  int depth = 0;
  int sheetDataDepth = -1;
  SheetPosition pos;
  int rowStyle = -1, columnStyle = -1;
  bool inCell = false;
  int cellDepth = 0;
  std::string element;
  bool isTarget = false;
  bool blocked = false;
  while (true) {
    const XmlTokenizer::Status st = tokens.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return std::nullopt;
    if (inCell) {
      if (isTarget && !Capture(element, t)) return std::nullopt;
      if (!isTarget && t.IsOpen() && t.LocalName() == "f") {
        // An array formula or data table is anchored at its range's top-left cell, so
        // every one that covers the cell starts before it.
        const auto ft = FindAttribute(t, "t");
        const auto ref = FindAttribute(t, "ref");
        if (ft && ref && (*ft == "array" || *ft == "dataTable")) {
          const auto range = ParseRange(*ref);
          if (range && Contains(*range, cell)) blocked = true;
        }
      }
      if (t.kind == XmlToken::Kind::StartTag) ++cellDepth;
      if (t.kind == XmlToken::Kind::EndTag && --cellDepth == 0) {
        inCell = false;
        if (isTarget) break;
      }
      continue;
    }
    if (t.IsOpen()) {
      const std::string_view name = t.LocalName();
      if (sheetDataDepth < 0 && name == "col" && t.kind == XmlToken::Kind::EmptyTag) {
        const auto min = ParseUnsigned(FindAttribute(t, "min").value_or(""));
        const auto max = ParseUnsigned(FindAttribute(t, "max").value_or(""));
        const auto style = ParseUnsigned(FindAttribute(t, "style").value_or(""));
        if (min && max && style && *min <= cell.column + 1 && cell.column + 1 <= *max && *style < 0x7FFFFFFF)
          columnStyle = static_cast<int>(*style);
      } else if (sheetDataDepth < 0 && depth == 1 && name == "sheetData") {
        sheetDataDepth = depth + 1;
        if (t.kind == XmlToken::Kind::EmptyTag) break;
      } else if (depth == sheetDataDepth && name == "row") {
        if (!pos.EnterRow(t)) return std::nullopt;
        if (pos.row > cell.row) break;
        if (pos.row == cell.row) {
          const auto custom = FindAttribute(t, "customFormat");
          const auto s = ParseUnsigned(FindAttribute(t, "s").value_or(""));
          if (custom && (*custom == "1" || *custom == "true") && s && *s < 0x7FFFFFFF) rowStyle = static_cast<int>(*s);
        }
        if (t.kind == XmlToken::Kind::EmptyTag && pos.row == cell.row) break;
        if (t.kind == XmlToken::Kind::StartTag && pos.row < cell.row) {
          // A row before the cell: on to the next row without looking at its cells,
          // unless it holds what must be looked at (an array formula, markup that may
          // hide tags).
          const std::string rowName(t.name);
          std::string_view passed;
          if (tokens.SkipToElement(rowName, {"<!", "<?", "sheetData", "array", "dataTable"}, &passed) ==
              XmlTokenizer::Skip::Skipped)
            continue;
        }
      } else if (depth == sheetDataDepth + 1 && name == "c") {
        if (!pos.EnterCell(t)) return std::nullopt;
        if (pos.row == cell.row && pos.column > cell.column) break;
        isTarget = pos.row == cell.row && pos.column == cell.column;
        if (isTarget) element.assign(t.bytes);
        if (t.kind == XmlToken::Kind::StartTag) {
          inCell = true;
          cellDepth = 1;
          continue;
        }
        if (isTarget) break;
      }
    }
    if (t.kind == XmlToken::Kind::StartTag) ++depth;
    if (t.kind == XmlToken::Kind::EndTag) {
      if (depth == sheetDataDepth) break;  // </sheetData>
      --depth;
    }
  }
  if (sheetDataDepth < 0) return std::nullopt;
  if (isTarget) {
    probe.exists = true;
    if (!ReadCellElement(element, probe)) return std::nullopt;
  } else {
    probe.style = rowStyle >= 0 ? rowStyle : columnStyle;
  }
  if (blocked) probe.blockedBy = "cell inside an array formula";
  return probe;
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
        if (tokens.SkipToElement(itemName, {"<!", "<?"}, &passed) == XmlTokenizer::Skip::Skipped) continue;
      }
    }
    if (t.kind == XmlToken::Kind::StartTag) ++depth;
    if (t.kind == XmlToken::Kind::EndTag) --depth;
  }
}

}  // namespace tessaly::workbook::xlsx
