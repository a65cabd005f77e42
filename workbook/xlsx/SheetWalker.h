#pragma once
// Where each token of a sheet part stands: before, in or after the first `<sheetData>`
// under the root, in one of its rows, in a cell. The scans that read, splice and check a
// sheet share this walk; each keeps only what it looks for.

#include <initializer_list>
#include <string_view>

#include "workbook/xlsx/SheetXml.h"
#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {

// Depth alone decides, as readers do: rows are the elements directly in sheetData,
// cells the `<c>` elements directly in those.
enum class SheetPlace {
  BeforeSheetData,  // outside sheetData, before it
  SheetDataStart,   // the first <sheetData> under the root, start or empty tag
  SheetDataAgain,   // a later <sheetData> under the root
  AfterSheetData,   // outside sheetData, after it
  SheetDataEnd,     // </sheetData>
  RowTag,           // <row>, start or empty tag, directly in sheetData
  NotRowTag,        // any other element's tag directly in sheetData
  RowEnd,           // an end tag closing an element of sheetData (a row, in a sound sheet)
  CellTag,          // <c>, start or empty tag, directly in an element of sheetData
  InCell,           // a token inside a cell
  CellEnd,          // the end tag closing a cell
  InSheetData,      // any other token inside sheetData
};

class SheetWalker {
 public:
  // A walker standing inside the first sheetData between two of its rows, for a walk
  // that starts there (the sheet before it being passed over unread).
  static SheetWalker InsideSheetData() {
    SheetWalker walker;
    walker.depth_ = kRowDepth;
    walker.stage_ = Stage::Inside;
    return walker;
  }
  // Where `token`, the one after those stepped over so far, stands; steps over it.
  SheetPlace Step(const XmlToken& token);
  // Elements open before the next token; negative after stray end tags.
  int Depth() const { return depth_; }
  bool SheetDataSeen() const { return stage_ != Stage::Before; }
  bool PastSheetData() const { return stage_ == Stage::After; }
  // Right inside a cell's element: none of its child elements open.
  bool DirectlyInCell() const { return inCell_ && depth_ == kRowDepth + 2; }
  // Right inside a row (or another element of sheetData), where a `<c>` is a cell.
  bool DirectlyInRow() const {
    return stage_ == Stage::Inside && !inCell_ && depth_ == kRowDepth + 1;
  }

  // Right after the start tag of a row: passes over the rest of the row up to the next
  // element named like it (XmlTokenizer::SkipToElement), for a scan that needs nothing
  // from the row. True when it did, the row then closed, `*passed` the bytes passed over;
  // false when one of `stops` came first and the row must be walked token by token.
  bool SkipRow(EntryTokens& tokens, const XmlToken& rowTag,
               std::initializer_list<std::string_view> stops, std::string_view* passed);
  // Anywhere inside a row named `rowName` (a cell of it included): passes over the rest
  // of it the same way, and stands directly in sheetData again, as after SkipRow.
  bool SkipRestOfRow(EntryTokens& tokens, std::string_view rowName,
                     std::initializer_list<std::string_view> stops, std::string_view* passed);

 private:
  enum class Stage { Before, Inside, After };
  SheetPlace Place(const XmlToken& token) const;

  static constexpr int kRowDepth = 2;  // worksheet, sheetData
  int depth_ = 0;
  Stage stage_ = Stage::Before;
  bool inCell_ = false;
};

// Inline: the checks of a whole sheet step once for every tag.
inline SheetPlace SheetWalker::Place(const XmlToken& t) const {
  const bool end = t.kind == XmlToken::Kind::EndTag;
  if (stage_ != Stage::Inside) {
    if (t.IsOpen() && depth_ == 1 && t.LocalName() == "sheetData")
      return stage_ == Stage::Before ? SheetPlace::SheetDataStart : SheetPlace::SheetDataAgain;
    return stage_ == Stage::Before ? SheetPlace::BeforeSheetData : SheetPlace::AfterSheetData;
  }
  if (inCell_) return end && depth_ == kRowDepth + 2 ? SheetPlace::CellEnd : SheetPlace::InCell;
  if (depth_ == kRowDepth) {
    if (end) return SheetPlace::SheetDataEnd;
    if (t.IsOpen()) return t.LocalName() == "row" ? SheetPlace::RowTag : SheetPlace::NotRowTag;
  } else if (depth_ == kRowDepth + 1) {
    if (end) return SheetPlace::RowEnd;
    if (t.IsOpen() && t.LocalName() == "c") return SheetPlace::CellTag;
  }
  return SheetPlace::InSheetData;
}

inline SheetPlace SheetWalker::Step(const XmlToken& t) {
  const SheetPlace place = Place(t);
  const bool start = t.kind == XmlToken::Kind::StartTag;
  if (start) ++depth_;
  if (t.kind == XmlToken::Kind::EndTag) --depth_;
  switch (place) {
    case SheetPlace::SheetDataStart:
      stage_ = start ? Stage::Inside : Stage::After;
      break;
    case SheetPlace::SheetDataEnd:
      stage_ = Stage::After;
      break;
    case SheetPlace::CellTag:
      inCell_ = start;
      break;
    case SheetPlace::CellEnd:
      inCell_ = false;
      break;
    default:
      break;
  }
  return place;
}

}  // namespace tessaly::workbook::xlsx
