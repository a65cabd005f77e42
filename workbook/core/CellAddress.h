#pragma once
// A1-style cell positions, as the user types them into the position box.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::workbook {

// 0-based row and column.
struct CellRef {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  friend bool operator==(const CellRef&, const CellRef&) = default;
};

// The size of a format's grid: xlsx XFD1048576, xls IV65536.
struct GridSize {
  std::uint32_t rows;
  std::uint32_t columns;
};
inline constexpr GridSize kXlsxGrid{1048576, 16384};
inline constexpr GridSize kXlsGrid{65536, 256};

// Parses "A2", "$a$2", "xfd1048576"; letters in either case, optional `$` before the
// column and the row. Anything else, or a cell outside `grid`, gives nullopt.
std::optional<CellRef> ParseCellAddress(std::string_view text, GridSize grid);

// "A2" for row 1, column 0.
std::string FormatCellAddress(CellRef ref);

}  // namespace tessaly::workbook
