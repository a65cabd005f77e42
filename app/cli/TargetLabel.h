#pragma once
// How the command line names one target cell in its lines: the sheet and the cell as
// Excel writes a reference (一月!A2, 'Sheet 1'!B3).

#include <string>

namespace tessaly::cli {

// The name in single quotes (an inner quote doubled) when it starts with a digit or holds
// anything but letters, digits, '_' and '.'; the cell's letters in capitals.
std::string TargetLabel(const std::string& sheet, const std::string& cell);

}  // namespace tessaly::cli
