#include "workbook/xlsx/PartScan.h"

#include <string.h>

#include <algorithm>

namespace tessaly::workbook::xlsx {
namespace {

// Longest tag name looked at: a prefix and "f" fit well inside.
constexpr std::size_t kNameLimit = 64;

bool EndsName(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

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

// Whether `bytes` holds a formula's start tag whose `f` lies at `from` or after: every
// 'f' is looked at (a quick search: the byte is rare in sheet markup), an `f` after '<',
// or after ':' in a tag name, followed by a byte that ends the name.
bool FindsFormula(std::string_view bytes, std::size_t from) {
  for (std::size_t at = std::max<std::size_t>(from, 1); at + 1 < bytes.size(); ++at) {
    const void* hit = ::memchr(bytes.data() + at, 'f', bytes.size() - at - 1);
    if (!hit) return false;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    if (at == 0 || !EndsName(bytes[at + 1])) continue;
    if (bytes[at - 1] == '<') return true;
    if (bytes[at - 1] != ':') continue;
    const std::size_t open = bytes.rfind('<', at);
    bool more = false;
    if (open != std::string_view::npos && at - open <= kNameLimit &&
        NamesFormula(bytes.substr(open + 1), more))
      return true;
  }
  return false;
}

// std::string_view::find steps from one first byte to the next; memmem (glibc) is much
// faster over a part where '<' comes every few bytes.
std::size_t Find(std::string_view in, std::string_view what, std::size_t from) {
  if (from > in.size()) return std::string_view::npos;
  const void* hit = ::memmem(in.data() + from, in.size() - from, what.data(), what.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - in.data())
             : std::string_view::npos;
}

// Feeds the whole part to `finder` until it finds; nullopt when the part cannot be read.
template <typename Finder>
std::optional<bool> Scan(const ZipArchive& archive, const ZipEntry& entry, Finder& finder) {
  ZipEntryReader reader(archive, entry);
  std::string_view chunk;
  ZipEntryReader::Status st;
  while (!finder.Found() && (st = reader.Next(&chunk)) == ZipEntryReader::Status::Data)
    finder.Feed(chunk);
  if (finder.Found()) return true;
  if (st == ZipEntryReader::Status::Error) return std::nullopt;
  return false;
}

}  // namespace

void FormulaTagFinder::Feed(std::string_view chunk) {
  if (found_) return;
  // The kept end of the chunk before joins this one's start, for a tag the edge cuts.
  std::string joined = carry_;
  joined.append(chunk.substr(0, std::min(chunk.size(), kNameLimit)));
  if (FindsFormula(joined, carry_.empty() ? 0 : carry_.size() - 1)) return void(found_ = true);
  if (FindsFormula(chunk, 0)) return void(found_ = true);
  carry_.assign(chunk.substr(chunk.size() - std::min(chunk.size(), kNameLimit)));
}

void TextFinder::Feed(std::string_view chunk) {
  if (found_ || needle_.empty()) return void(found_ = true);
  // Across the edge: the kept end of the content before, then the chunk's start.
  std::string edge = window_;
  edge.append(chunk.substr(0, std::min(chunk.size(), needle_.size() - 1)));
  if (Find(edge, needle_, 0) != std::string_view::npos ||
      Find(chunk, needle_, 0) != std::string_view::npos)
    return void(found_ = true);
  window_.append(chunk.substr(chunk.size() - std::min(chunk.size(), needle_.size() - 1)));
  if (window_.size() > needle_.size() - 1) window_.erase(0, window_.size() - (needle_.size() - 1));
}

std::optional<bool> SheetHoldsFormula(const ZipArchive& archive, const ZipEntry& sheet) {
  FormulaTagFinder finder;
  return Scan(archive, sheet, finder);
}

std::optional<bool> EntryContains(const ZipArchive& archive, const ZipEntry& entry,
                                  std::string_view needle) {
  TextFinder finder{std::string(needle)};
  return Scan(archive, entry, finder);
}

}  // namespace tessaly::workbook::xlsx
