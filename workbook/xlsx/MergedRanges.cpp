/*
 * Walks a sheet part token by token, with the walker telling where in the sheet each token stands,
 * and gathers the corner pairs of its merges, against which single cells are then tested.
 */
#include "workbook/xlsx/MergedRanges.h"

#include "workbook/xlsx/SheetWalker.h"
#include "workbook/xlsx/SheetXml.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr int kMergeCellDepth = 2;  // worksheet, mergeCells

}  // namespace

std::optional<std::vector<CellRange>> ReadMergedRanges(const ZipArchive& archive,
                                                       const ZipEntry& sheet) {
  EntryTokens tokens(archive, sheet);
  SheetWalker walker;
  std::vector<CellRange> ranges;
  XmlToken t;
  while (true) {
    const XmlTokenizer::Status st = tokens.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    // A doctype or a failed read also drops the ranges found so far, so a caller gets no partial
    // list.
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return std::nullopt;
    // Read before Step takes the token, so it counts the elements already open around a mergeCell
    // tag.
    const int depth = walker.Depth();
    const SheetPlace place = walker.Step(t);
    std::string_view passed;
    if (place == SheetPlace::RowTag && t.kind == XmlToken::Kind::StartTag) {
      walker.SkipRow(tokens, t, {"<!", "<?", "sheetData"}, &passed);
    } else if (place == SheetPlace::AfterSheetData && depth == kMergeCellDepth && t.IsOpen() &&
               t.LocalName() == "mergeCell") {
      // A ref that does not parse is left out without failing the read.
      if (const auto range = ParseRange(FindAttribute(t, "ref").value_or("")))
        ranges.push_back(*range);
    }
  }
  return ranges;
}

bool IsCoveredCell(const std::vector<CellRange>& ranges, CellRef cell) {
  for (const CellRange& r : ranges) {
    const bool inside = cell.row >= r.first.row && cell.row <= r.second.row &&
                        cell.column >= r.first.column && cell.column <= r.second.column;
    // A top-left cell does not end the search: with B2:C3 and A1:B2, the second range still covers
    // B2.
    if (inside && !(cell == r.first)) return true;
  }
  return false;
}

}  // namespace tessaly::workbook::xlsx
