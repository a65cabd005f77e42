#include "workbook/xlsx/PartScan.h"

#include <algorithm>
#include <string>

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

std::optional<bool> EntryContains(const ZipArchive& archive, const ZipEntry& entry, std::string_view needle) {
  ZipEntryReader reader(archive, entry);
  std::string window;  // the end of the content read so far, where a match may begin
  std::string_view chunk;
  ZipEntryReader::Status st;
  while ((st = reader.Next(&chunk)) == ZipEntryReader::Status::Data) {
    window.append(chunk);
    if (window.find(needle) != std::string::npos) return true;
    if (window.size() >= needle.size()) window.erase(0, window.size() - needle.size() + 1);
  }
  if (st == ZipEntryReader::Status::Error) return std::nullopt;
  return false;
}

}  // namespace tessaly::workbook::xlsx
