/*
 * Cuts a range into aligned slices and runs one callback over them concurrently. The calling
 * thread takes the first slice, then any for which no thread could be started, and joins the rest.
 * A failed slice clears a shared flag but does not stop the others.
 */
#include "workbook/xls/InParts.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tessaly::workbook::xls {
namespace {

constexpr std::uint64_t kBytesPerPart = std::uint64_t{4} << 20;
constexpr std::size_t kMostParts = 4;

// An exception leaving a thread's function would end the process, so it becomes a failed part
// here.
bool Guarded(const std::function<bool(std::size_t, std::size_t)>& part, std::size_t begin,
             std::size_t end) {
  try {
    return part(begin, end);
  } catch (...) {
    return false;
  }
}

}  // namespace

std::size_t PartsOf(std::uint64_t items, std::uint64_t perPart) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(items / perPart, 1, kMostParts));
}

std::size_t PartsFor(std::uint64_t bytes) { return PartsOf(bytes, kBytesPerPart); }

bool WorthAThread(std::uint64_t bytes) { return bytes >= kBytesPerPart; }

bool InParts(std::size_t total, std::size_t parts, std::size_t align,
             const std::function<bool(std::size_t begin, std::size_t end)>& part) {
  align = std::max<std::size_t>(align, 1);
  parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(total / align, 1));
  std::vector<std::size_t> bounds{0};
  for (std::size_t k = 1; k < parts; ++k) {
    // Counted in whole align units, the last part taking the remainder: total 10, align 4, parts 2
    // gives [0, 4) and [4, 10).
    bounds.push_back(total / align * k / parts * align);
  }
  bounds.push_back(total);

  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  threads.reserve(parts);
  std::size_t next = 1;  // the first part not handed to a thread
  for (; next < parts; ++next) {
    try {
      // next is copied, as the loop changes it while threads run.
      threads.emplace_back([&, next] {
        if (!Guarded(part, bounds[next], bounds[next + 1])) ok = false;
      });
    } catch (...) {
      break;  // no more threads: the rest are done here
    }
  }
  if (!Guarded(part, bounds[0], bounds[1])) ok = false;
  for (std::size_t k = next; k < parts; ++k) {
    if (!Guarded(part, bounds[k], bounds[k + 1])) ok = false;
  }
  for (std::thread& thread : threads) thread.join();
  return ok;
}

}  // namespace tessaly::workbook::xls
