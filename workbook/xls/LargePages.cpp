#include "workbook/xls/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "workbook/xls/InParts.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14 on; older kernels refuse it
#endif

namespace tessaly::workbook::xls {
namespace {
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
}  // namespace

void PreferLargePages(const void* data, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (bytes < kLargePage || last <= first) return;
  // A refusal (no transparent huge pages in this kernel) leaves the small pages.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void PopulateInParts(void* data, std::size_t bytes) {
  constexpr std::size_t kLeast = std::size_t{4} << 20;
  if (bytes < kLeast) return;
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const auto page = static_cast<std::uintptr_t>(pageSize > 0 ? pageSize : 4096);
  // Whole pages only: the partial pages at either end are left to fault as they are used.
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end <= start) return;
  const std::size_t parts = PartsOf(bytes, kLargePage);
  (void)InParts(end - start, parts, kLargePage, [&](std::size_t begin, std::size_t finish) {
    // A refusal (an older kernel, no memory to spare now) leaves the pages to fault.
    (void)::madvise(reinterpret_cast<void*>(start + begin), finish - begin, MADV_POPULATE_WRITE);
    return true;
  });
}

}  // namespace tessaly::workbook::xls
