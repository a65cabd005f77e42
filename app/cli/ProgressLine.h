#pragma once
// The progress line on a terminal: it must fit in one row, or every redraw would leave
// the wrapped part behind and scroll the screen.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::cli {

// "[done/total] path", cut to fewer than `columns` terminal columns (the last column would
// make some terminals wrap): the path loses its start first, marked by "…", so that the
// file name stays. Wide characters count two columns; control bytes show as '?'.
std::string FitProgressLine(std::size_t done, std::size_t total, std::string_view path,
                            int columns);

}  // namespace tessaly::cli
