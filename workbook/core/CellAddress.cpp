#include "workbook/core/CellAddress.h"

#include "text/AsciiCase.h"

namespace tessaly::workbook {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
std::uint32_t LetterValue(char c) {
  return static_cast<std::uint32_t>(text::FoldAscii(c) - 'a' + 1);
}

}  // namespace

// The grammar is [$]letters[$]digits and nothing else: no spaces, no sheet name, no
// leading zero in the row ("A01" is not how a position is written, and guessing what it
// meant could change the wrong cell). Values are bounded while they accumulate, so an
// overlong text cannot overflow.
std::optional<CellRef> ParseCellAddress(std::string_view text, GridSize grid) {
  std::size_t pos = 0;
  if (pos < text.size() && text[pos] == '$') ++pos;
  std::uint32_t column = 0;  // 1-based while parsing
  const std::size_t lettersStart = pos;
  while (pos < text.size() && IsLetter(text[pos])) {
    column = column * 26 + LetterValue(text[pos]);
    if (column > grid.columns) return std::nullopt;
    ++pos;
  }
  if (pos == lettersStart) return std::nullopt;
  if (pos < text.size() && text[pos] == '$') ++pos;
  const std::size_t digitsStart = pos;
  if (pos >= text.size() || text[pos] == '0') return std::nullopt;
  std::uint32_t row = 0;  // 1-based while parsing
  while (pos < text.size() && IsDigit(text[pos])) {
    row = row * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    if (row > grid.rows) return std::nullopt;
    ++pos;
  }
  if (pos == digitsStart || pos != text.size()) return std::nullopt;
  return CellRef{row - 1, column - 1};
}

std::string FormatCellAddress(CellRef ref) {
  std::string letters;
  for (std::uint64_t n = std::uint64_t{ref.column} + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters + std::to_string(std::uint64_t{ref.row} + 1);
}

}  // namespace tessaly::workbook
