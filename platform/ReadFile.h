#pragma once
// Reads a small file whole, refusing anything that is not a regular file (a FIFO or a
// device at the path must not block or flood the reader).

#include <cstddef>
#include <string>

namespace tessaly::platform {

struct FileContents {
  int error = 0;      // 0, or the errno value (ENOENT: nothing there; EFBIG: too large)
  std::string bytes;  // the whole file when error is 0
};

FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace tessaly::platform
