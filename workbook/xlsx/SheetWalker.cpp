/*
 * Passes over the rest of a row unstepped, then corrects the walker's state by hand; on failure
 * the state stays untouched, so stepping can go on.
 */
#include "workbook/xlsx/SheetWalker.h"

#include <string>

namespace tessaly::workbook::xlsx {
bool SheetWalker::SkipRow(EntryTokens& tokens, const XmlToken& rowTag,
                          std::initializer_list<std::string_view> stops, std::string_view* passed) {
  const std::string rowName(rowTag.name);  // the token's bytes do not outlive the skip
  if (tokens.SkipToElement(rowName, stops, passed) != XmlTokenizer::Skip::Skipped) return false;
  // Step raised the depth at the row's start tag but never sees its end tag.
  --depth_;
  return true;
}

bool SheetWalker::SkipRestOfRow(EntryTokens& tokens, std::string_view rowName,
                                std::initializer_list<std::string_view> stops,
                                std::string_view* passed) {
  if (tokens.SkipToElement(rowName, stops, passed) != XmlTokenizer::Skip::Skipped) return false;
  // Set outright, not decremented: the walk may stand at any depth inside a cell, whose end tag is
  // never stepped.
  depth_ = kRowDepth;
  inCell_ = false;
  return true;
}

}  // namespace tessaly::workbook::xlsx
