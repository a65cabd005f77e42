#include "platform/MemoryTuning.h"

#include <malloc.h>

namespace tessaly::platform {
namespace {

// Above a workbook held whole (4 MiB) and its new file: those are mapped as before.
constexpr int kLargestFromHeap = 8 << 20;
// Free memory at a heap's top kept for the next workbook.
constexpr int kKeptFree = 16 << 20;
// A heap grows by at least this much at once: a worker's first workbooks make it grow in a
// few steps instead of one per buffer.
constexpr int kGrowth = 4 << 20;

}  // namespace

void KeepWorkbookBuffersInHeap() {
  ::mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFree);
  ::mallopt(M_TOP_PAD, kGrowth);
}

}  // namespace tessaly::platform
