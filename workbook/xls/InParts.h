#pragma once
// Work over a large range of bytes done in a few disjoint parts side by side. Reading a
// large stream or comparing a written file costs mostly the kernel's zeroing of fresh
// pages and its copies out of the page cache, which run on the calling thread: a few
// threads reading disjoint parts (buffered reads of one file do not wait for each other)
// take a fraction of the time.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessaly::workbook::xls {

// How many parts a range of `bytes` is worth splitting into: one below a few MiB (a
// thread costs more than it saves there), at most four.
std::size_t PartsFor(std::uint64_t bytes);
// How many parts `items` are worth splitting into at `perPart` items a part: at least one,
// at most four.
std::size_t PartsOf(std::uint64_t items, std::uint64_t perPart);
// Whether work over a stream of `bytes` is worth a thread of its own beside other work:
// from one part's worth on.
bool WorthAThread(std::uint64_t bytes);

// Calls `part(begin, end)` for `parts` consecutive disjoint ranges that cover [0, total),
// every boundary a multiple of `align`; all but the first on threads of their own, which
// are joined before this returns. True when every call returned true. A call that throws
// counts as false. When no thread can be started, the parts are done here in turn.
bool InParts(std::size_t total, std::size_t parts, std::size_t align,
             const std::function<bool(std::size_t begin, std::size_t end)>& part);

}  // namespace tessaly::workbook::xls
