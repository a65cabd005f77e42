#include "workbook/xlsx/SheetWalker.h"

#include <string>

namespace tessaly::workbook::xlsx {
namespace {

constexpr int kRowDepth = 2;  // worksheet, sheetData

}  // namespace

SheetPlace SheetWalker::Place(const XmlToken& t) const {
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

SheetPlace SheetWalker::Step(const XmlToken& t) {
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

bool SheetWalker::SkipRow(EntryTokens& tokens, const XmlToken& rowTag,
                          std::initializer_list<std::string_view> stops, std::string_view* passed) {
  const std::string rowName(rowTag.name);  // the token's bytes do not outlive the skip
  if (tokens.SkipToElement(rowName, stops, passed) != XmlTokenizer::Skip::Skipped) return false;
  --depth_;
  return true;
}

}  // namespace tessaly::workbook::xlsx
