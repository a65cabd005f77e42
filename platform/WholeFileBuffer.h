#pragma once
// The bytes of a small open file, read whole by its first read so that every later read
// is served from memory: one system call per workbook instead of one per record, entry
// or header. A file too large to hold, or one that cannot be read whole (it shrank since
// it was opened), is read piece by piece as asked, so its reads fail as they did.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tessaly::platform {

class WholeFileBuffer {
 public:
  // Files up to this size are held whole.
  static constexpr std::uint64_t kLargestHeld = std::uint64_t{4} << 20;
  // Reads exactly `size` bytes at `offset` from the file itself: 0 or an errno value.
  using ReadFunction = std::function<int(std::uint64_t offset, void* out, std::size_t size)>;

  // Exactly `size` bytes at `offset` of the file of `fileSize` bytes: 0 or an errno value.
  // Safe to call from several threads at once.
  int ReadAt(std::uint64_t fileSize, std::uint64_t offset, void* out, std::size_t size,
             const ReadFunction& read) const;
  // The whole file of `fileSize` bytes, read by the first read if not yet: null when it is
  // not held (too large, or it could not be read whole). Valid until Forget.
  const std::vector<unsigned char>* Whole(std::uint64_t fileSize, const ReadFunction& read) const;
  // Drops what is held, so that the next read reads the file again (it has been written to).
  void Forget();

 private:
  void Load(std::uint64_t fileSize, const ReadFunction& read) const;

  // A mutex, not std::call_once: its uncontended lock costs no system call.
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable std::vector<unsigned char> bytes_;
  mutable bool held_ = false;
};

}  // namespace tessaly::platform
