#include "workbook/xlsx/CommonCell.h"

#include <array>

#include "workbook/xlsx/FindBytes.h"
#include "workbook/xlsx/XmlText.h"
#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {
namespace {

// The bytes that end an attribute value of the common form, or refuse it.
constexpr std::array<bool, 256> kValueStops = [] {
  std::array<bool, 256> stops{};
  for (const unsigned char c : {'"', '<', '>', '&'}) stops[c] = true;
  return stops;
}();

bool Holds(std::string_view s, std::size_t at, std::string_view text) {
  if (at > s.size() || s.size() - at < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (s[at + i] != text[i]) return false;  // a few bytes: cheaper than a call of memcmp
  return true;
}

// A cell's `r` value starting at `v` into `*ref`; its closing quote, or nullptr when it
// is not of the form. The tag's `>` ends every look.
const char* ReadRef(const char* v, CellRef* ref) {
  std::uint32_t column = 0;
  int letters = 0;
  for (; letters < 3 && *v >= 'A' && *v <= 'Z'; ++v, ++letters)
    column = column * 26 + static_cast<std::uint32_t>(*v - 'A' + 1);
  if (letters == 0 || *v < '1' || *v > '9') return nullptr;
  std::uint32_t row = 0;
  for (int digits = 0; digits < 7 && *v >= '0' && *v <= '9'; ++v, ++digits)
    row = row * 10 + static_cast<std::uint32_t>(*v - '0');
  if (*v != '"' || column > kXlsxGrid.columns || row > kXlsxGrid.rows) return nullptr;
  *ref = CellRef{row - 1, column - 1};
  return v;
}

// The end of the element whose content starts at `from`, right after its start tag;
// 0 when the content is not of a common form or not whole in `s`.
std::size_t ContentEnd(std::string_view s, std::size_t from) {
  static constexpr std::string_view kForms[][2] = {{"<v>", "</v></c>"},
                                                   {"<is><t>", "</t></is></c>"}};
  if (Holds(s, from, "</c>")) return from + 4;
  for (const auto& [start, close] : kForms) {
    if (!Holds(s, from, start)) continue;
    const std::size_t text = from + start.size();
    bool reference = false;
    std::size_t lt = FindAny<2>(s, text, {'<', '&'});
    for (; lt != std::string_view::npos && s[lt] == '&'; lt = FindAny<2>(s, lt + 1, {'<', '&'}))
      reference = true;
    if (lt == std::string_view::npos || !Holds(s, lt, close)) return 0;
    if (reference && !HasValidEntities(s.substr(text, lt - text))) return 0;
    return lt + close.size();
  }
  return 0;
}

}  // namespace

CommonCell ReadCommonCell(std::string_view s, std::size_t at) {
  CommonCell cell;
  // The first `>` ends the tag unless a value holds one, which the form refuses: every
  // look below stops there at the latest.
  const std::size_t gtAt = FindAny<1>(s, at + 1, {'>'});
  if (gtAt == std::string_view::npos || s[at + 1] != 'c') return cell;
  const char* const gt = s.data() + gtAt;
  const char* p = s.data() + at + 2;
  unsigned seen = 0;  // r, s and t, one bit each
  bool empty = false;
  while (true) {
    const char* q = p;
    while (IsXmlSpace(*q)) ++q;
    if (q == gt || (*q == '/' && q + 1 == gt)) {
      empty = q != gt;
      break;
    }
    if (q == p) return cell;  // attributes stand apart, the name ends at `c`
    const unsigned bit = *q == 'r' ? 1u : *q == 's' ? 2u : *q == 't' ? 4u : 0u;
    if (bit == 0 || (seen & bit) != 0 || q[1] != '=' || q[2] != '"') return cell;
    seen |= bit;
    const char* v = q + 3;
    if (bit == 1) {
      const char* const close = ReadRef(v, &cell.ref);
      if (!close) return cell;
      cell.rawRef = std::string_view(v, static_cast<std::size_t>(close - v));
      v = close;
    } else {
      while (!kValueStops[static_cast<unsigned char>(*v)]) ++v;
      if (*v != '"') return cell;
    }
    p = v + 1;
  }
  cell.hasRef = (seen & 1u) != 0;
  cell.tagEnd = gtAt + 1;
  cell.end = empty ? cell.tagEnd : ContentEnd(s, cell.tagEnd);
  return cell;
}

}  // namespace tessaly::workbook::xlsx
