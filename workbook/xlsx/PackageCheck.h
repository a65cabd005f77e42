#pragma once
// The strict check of a package just written, read back through the file it was written
// to: it opens as a sound zip (local headers agree with the central directory, sizes add
// up, descriptors match), holds exactly the entries that were written, at the offsets
// they were written to, and every run of bytes copied raw is on disk as it was read.
// The entries compressed anew were read back and inflated by the writer already.

#include <vector>

#include "workbook/core/Error.h"
#include "workbook/core/ReadableFile.h"
#include "workbook/xlsx/ZipArchive.h"
#include "workbook/xlsx/ZipWriter.h"

namespace tessaly::workbook::xlsx {

// `written` and `copied` as the writer recorded them.
Outcome CheckWrittenPackage(const ReadableFile& file, const std::vector<ZipEntry>& written,
                            const std::vector<CopiedSpan>& copied);

}  // namespace tessaly::workbook::xlsx
