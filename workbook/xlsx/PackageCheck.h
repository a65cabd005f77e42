#pragma once
// The strict check of a package just written: it opens as a sound zip (local headers
// agree with the central directory, sizes add up, descriptors match), holds exactly the
// entries that were written, at the offsets they were written to, and the compressed
// bytes of every entry compressed anew are on disk as they were made (the writer has
// inflated them back to their content already).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// `written` as the writer recorded them; `dataCrcs[i]` the CRC-32 of entry i's
// compressed bytes when it was compressed anew.
bool CheckWrittenPackage(const std::string& path, const std::vector<ZipEntry>& written,
                         const std::vector<std::optional<std::uint32_t>>& dataCrcs);

}  // namespace tessaly::workbook::xlsx
