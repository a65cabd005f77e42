#pragma once
// Which engine a file needs, told by its first bytes, never by its name.

#include <string>

namespace tessaly::workbook {

enum class WorkbookFormat {
  Unknown,       // not a regular file, unreadable, or neither signature
  ZipPackage,    // PK\3\4: .xlsx, .xlsm
  CompoundFile,  // D0 CF 11 E0 A1 B1 1A E1: .xls (an encrypted .xlsx too)
};

// Reads at most the first 8 bytes. A path that is not a regular file (a folder, a FIFO,
// a device) is not opened for reading, so this never blocks.
WorkbookFormat DetectWorkbookFormat(const std::string& path);

}  // namespace tessaly::workbook
