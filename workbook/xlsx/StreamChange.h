#pragma once
// A place where a stream written anew differs from the one it was made from: the old
// bytes [oldBegin, oldEnd) became the new bytes [newBegin, newEnd). Outside the
// changes reported, the new stream is the old one byte for byte.

#include <cstdint>
#include <functional>

namespace tessaly::workbook::xlsx {

struct StreamChange {
  std::uint64_t oldBegin = 0;
  std::uint64_t oldEnd = 0;
  std::uint64_t newBegin = 0;
  std::uint64_t newEnd = 0;
};

// Told of each change, in stream order, before any of its new bytes are passed on.
using ChangeSink = std::function<void(const StreamChange&)>;

}  // namespace tessaly::workbook::xlsx
