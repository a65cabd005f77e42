#pragma once
// A large buffer of a workbook (the Workbook stream, its record list) is filled once,
// front to back; touched in 4 KiB pages, a 17 MB stream costs thousands of page faults,
// each a trip into the kernel. Asked for 2 MiB pages, the kernel serves the same buffer
// in a few dozen where it has them, and in small pages otherwise.

#include <cstddef>

namespace tessaly::workbook::xls {

// Asks for large pages for the whole 2 MiB pages inside [data, data + bytes), which are
// not yet touched (freshly reserved); does nothing for a smaller buffer or where the
// kernel does not offer them. Only a hint: the buffer works the same either way.
void PreferLargePages(const void* data, std::size_t bytes);

// Has the kernel give the pages of [data, data + bytes), freshly reserved, before they are
// filled: a few threads each populate a part, so the zeroing of fresh pages (most of the
// cost of filling a large record list) runs side by side instead of in the page faults of
// the one thread that fills it. Call it after PreferLargePages. Does nothing below a few
// MiB or where the kernel does not offer it; only the time changes.
void PopulateInParts(void* data, std::size_t bytes);

}  // namespace tessaly::workbook::xls
