#pragma once
// The check of a part read whole at the open, so that a damaged one makes the workbook
// one that cannot be opened: it inflates to its declared size and CRC, and its prolog
// reaches a root element without a DTD on the way. The pass over the first sheet also
// reads on its way the cells the caller will read next.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/core/Error.h"
#include "workbook/xlsx/DeflateBlocks.h"
#include "workbook/xlsx/SheetXml.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// Reads a streamed part to its end, checking its size and CRC, and its prolog. `what`
// names the part in the reason. The part's deflate blocks go to `recorder` when one is
// given; `watch` sees every piece of its content.
Outcome CheckStreamedPart(const ZipArchive& archive, const ZipEntry& entry, const std::string& what,
                          BlockRecorder* recorder = nullptr,
                          const std::function<void(std::string_view)>& watch = nullptr);

// The same pass over a sheet part, reading `cells` (sorted by position, each once) on
// its way, one inflate for both: the probes ProbeCells gives, as far as it is sure.
Expected<std::vector<std::optional<CellProbe>>> CheckStreamedSheet(
    const ZipArchive& archive, const ZipEntry& entry, const std::string& what,
    BlockRecorder* recorder, const std::function<void(std::string_view)>& watch,
    const std::vector<CellRef>& cells);

}  // namespace tessaly::workbook::xlsx
