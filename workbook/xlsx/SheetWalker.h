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
  // Where `token`, the one after those stepped over so far, stands; steps over it.
  SheetPlace Step(const XmlToken& token);
  // Elements open before the next token; negative after stray end tags.
  int Depth() const { return depth_; }
  bool SheetDataSeen() const { return stage_ != Stage::Before; }
  bool PastSheetData() const { return stage_ == Stage::After; }

  // Right after the start tag of a row: passes over the rest of the row up to the next
  // element named like it (XmlTokenizer::SkipToElement), for a scan that needs nothing
  // from the row. True when it did, the row then closed, `*passed` the bytes passed over;
  // false when one of `stops` came first and the row must be walked token by token.
  bool SkipRow(EntryTokens& tokens, const XmlToken& rowTag,
               std::initializer_list<std::string_view> stops, std::string_view* passed);

 private:
  enum class Stage { Before, Inside, After };
  SheetPlace Place(const XmlToken& token) const;

  int depth_ = 0;
  Stage stage_ = Stage::Before;
  bool inCell_ = false;
};

}  // namespace tessaly::workbook::xlsx
