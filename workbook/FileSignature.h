#pragma once
// Which engine a file needs, told by its first bytes, never by its name.

namespace tessaly::platform {
class InputFile;
}

namespace tessaly::workbook {

enum class WorkbookFormat {
  Unknown,       // unreadable, or neither signature
  ZipPackage,    // PK\3\4: .xlsx, .xlsm
  CompoundFile,  // D0 CF 11 E0 A1 B1 1A E1: .xls (an encrypted .xlsx too)
};

// Reads at most the first 8 bytes of the open file.
WorkbookFormat DetectWorkbookFormat(const platform::InputFile& file);

}  // namespace tessaly::workbook
