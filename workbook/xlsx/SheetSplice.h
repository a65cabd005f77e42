#pragma once
// Writing a sheet part anew as a stream: every byte is passed through except the cells
// being written, which are replaced or inserted in row and column order with the
// sheet's own namespace prefix, and `<dimension>` and the rows' `spans`, widened where
// a new cell lies outside them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/core/Error.h"
#include "workbook/xlsx/StreamChange.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

struct CellEdit {
  // Stored: a whole `<c>` element put back as it was kept; Remove: the cell goes.
  enum class Kind { Blank, Number, Text, Stored, Remove };
  CellRef cell;
  Kind kind = Kind::Blank;
  std::string value;      // Number: the `<v>` text; Text: escaped for the XML; Stored: the element
  int newCellStyle = -1;  // `s` for a cell that does not exist yet
};

using ByteSink = std::function<bool(std::string_view)>;
// Asked after each piece of output handed on once every edit is in place: true ends
// the splice there, the rest of the output being the rest of the sheet as it stands.
using StopSignal = std::function<bool()>;

// A place inside an unprefixed sheetData where a splice may start rather than at the
// sheet's start: inflating starts at a block start of the sheet's stream, and the walk at
// the row tag at `rowOffset`, the first after that start, whose number (0-based) is
// `row`. The splice from there gives what the splice from the start gives after the
// block start as long as nothing before the row changes: every edit lies in a later row
// and no `<dimension>` is widened (SpliceWidensDimension).
struct SpliceStart {
  InflateStart inflate;
  std::uint64_t rowOffset = 0;
  std::uint32_t row = 0;
};

// Streams `sheet` to `out` with the edits (sorted by row, then column, one per cell)
// applied; false when the sheet cannot be read or is not as a sheet must be. Where
// `changes` is given, it learns where the output differs from the sheet's bytes; where
// `stop` is, it may end the splice early (and the sheet after that point is not read).
// From `from` when given: the output then starts at its block start.
bool SpliceSheet(const ZipArchive& archive, const ZipEntry& sheet,
                 const std::vector<CellEdit>& edits, const ByteSink& out,
                 const ChangeSink* changes = nullptr, const StopSignal* stop = nullptr,
                 const SpliceStart* from = nullptr);

// Whether the splice of `edits` rewrites `tag`, a `<dimension>` tag before sheetData:
// it widens the range over the cells it writes.
bool SpliceWidensDimension(std::string_view tag, const std::vector<CellEdit>& edits);

}  // namespace tessaly::workbook::xlsx
