#pragma once
// The strict check of a package just written: it opens as a sound zip (local headers
// agree with the central directory, sizes add up, descriptors match), holds exactly the
// entries that were written, and every entry written anew inflates to its size and CRC.

#include <string>
#include <vector>

#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// `written` as the writer recorded them; `fresh[i]` says entry i was compressed anew.
bool CheckWrittenPackage(const std::string& path, const std::vector<ZipEntry>& written,
                         const std::vector<bool>& fresh);

}  // namespace tessaly::workbook::xlsx
