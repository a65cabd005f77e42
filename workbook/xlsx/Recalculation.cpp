#include "workbook/xlsx/Recalculation.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {
namespace {

// Longest tag name looked at: a prefix and "f" fit well inside.
constexpr std::size_t kNameLimit = 64;

bool EndsName(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

// Whether the tag name starting at `name` (right after '<') is `f` with or without a
// prefix; `more` when the bytes end before the name does.
bool NamesFormula(std::string_view name, bool& more) {
  const std::size_t end = std::find_if(name.begin(), name.end(), EndsName) - name.begin();
  more = end == name.size() && end < kNameLimit;
  if (end == name.size()) return false;
  const std::string_view qname = name.substr(0, end);
  const std::size_t colon = qname.find(':');
  return (colon == std::string_view::npos ? qname : qname.substr(colon + 1)) == "f";
}

// The children of the workbook element that come after calcPr, in the part's order.
constexpr std::array<std::string_view, 9> kAfterCalcPr = {
    "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
    "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};

}  // namespace

std::optional<bool> SheetHoldsFormula(const ZipArchive& archive, const ZipEntry& sheet) {
  ZipEntryReader reader(archive, sheet);
  std::string carry;  // a tag name cut by the end of a chunk, from its '<'
  std::string_view chunk;
  ZipEntryReader::Status st;
  while ((st = reader.Next(&chunk)) == ZipEntryReader::Status::Data) {
    std::string joined;
    if (!carry.empty()) {
      joined = carry;
      joined.append(chunk.substr(0, std::min(chunk.size(), kNameLimit)));
      bool more = false;
      if (NamesFormula(std::string_view(joined).substr(1), more)) return true;
      carry.clear();
    }
    for (std::size_t at = 0; (at = chunk.find('<', at)) != std::string_view::npos; ++at) {
      bool more = false;
      if (NamesFormula(chunk.substr(at + 1), more)) return true;
      if (more) carry.assign(chunk.substr(at));
    }
  }
  if (st == ZipEntryReader::Status::Error) return std::nullopt;
  return false;
}

std::optional<std::string> WithFullCalcOnLoad(std::string_view workbookXml) {
  XmlTokenizer tok;
  tok.Append(workbookXml);
  tok.Finish();
  std::string out;
  XmlToken t;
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
      if (t.kind == XmlToken::Kind::StartTag) ++depth;
      continue;
    }
    const bool closesRoot = depth == 1 && t.kind == XmlToken::Kind::EndTag;
    const bool follows = depth == 1 && t.IsOpen() &&
                         std::find(kAfterCalcPr.begin(), kAfterCalcPr.end(), t.LocalName()) != kAfterCalcPr.end();
    if (!done && (closesRoot || follows)) {
      out += "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>";
      done = true;
    }
    if (t.kind == XmlToken::Kind::StartTag) ++depth;
    if (t.kind == XmlToken::Kind::EndTag) --depth;
    out += t.bytes;
  }
  if (!done || depth != 0) return std::nullopt;
  return out;
}

}  // namespace tessaly::workbook::xlsx
