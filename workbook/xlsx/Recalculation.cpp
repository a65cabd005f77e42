/*
 * Copies the workbook part token by token and sets the flag once among the root's children: on the
 * calcPr found there, or on a new one put before the first sibling that must follow it, or else
 * before the root's end tag.
 */
#include "workbook/xlsx/Recalculation.h"

#include <algorithm>
#include <array>

#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {
namespace {

// The children of the workbook element that come after calcPr, in the part's order.
constexpr std::array<std::string_view, 9> kAfterCalcPr = {
    "oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
    "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};

}  // namespace

std::optional<std::string> WithFullCalcOnLoad(std::string_view workbookXml) {
  XmlTokenizer tok;
  tok.Append(workbookXml);
  tok.Finish();
  std::string out;
  XmlToken t;
  // Elements open before the current token: 0 at the root's own tag, 1 at its children.
  int depth = 0;
  std::string prefix;
  bool done = false;
  while (true) {
    const XmlTokenizer::Status st = tok.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return std::nullopt;
    if (!done && depth == 0 && t.IsOpen()) prefix = std::string(t.Prefix());
    if (!done && depth == 1 && t.IsOpen() && t.LocalName() == "calcPr") {
      out += WithAttribute(t, "fullCalcOnLoad", "fullCalcOnLoad", "1");
      done = true;
      // The `continue` skips the counting below, so the level is added here for the end tag to
      // take back.
      if (t.kind == XmlToken::Kind::StartTag) ++depth;
      continue;
    }
    const bool closesRoot = depth == 1 && t.kind == XmlToken::Kind::EndTag;
    const bool follows =
        depth == 1 && t.IsOpen() &&
        std::find(kAfterCalcPr.begin(), kAfterCalcPr.end(), t.LocalName()) != kAfterCalcPr.end();
    // Written before the current token's bytes, so the new element comes ahead of it.
    if (!done && (closesRoot || follows)) {
      out += "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>";
      done = true;
    }
    if (t.kind == XmlToken::Kind::StartTag) ++depth;
    if (t.kind == XmlToken::Kind::EndTag) --depth;
    out += t.bytes;
  }
  // An empty root tag never reaches depth 1, so it leaves `done` false and gives nullopt.
  if (!done || depth != 0) return std::nullopt;
  return out;
}

}  // namespace tessaly::workbook::xlsx
