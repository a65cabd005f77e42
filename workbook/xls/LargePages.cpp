#include "workbook/xls/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tessaly::workbook::xls {

void PreferLargePages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (bytes < kLargePage || last <= first) return;
  // A refusal (no transparent huge pages in this kernel) leaves the small pages.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tessaly::workbook::xls
