/*
 * Answers reads from one copy of the file, which the first request loads under the lock, and turns
 * to the caller's `read` when no copy is held or the range is not inside it; a refused or failed
 * load is not tried again until Forget.
 */
#include "platform/WholeFileBuffer.h"

#include <cstring>

namespace tessaly::platform {

int WholeFileBuffer::ReadAt(std::uint64_t fileSize, std::uint64_t offset, void* out,
                            std::size_t size, const ReadFunction& read) const {
  if (size == 0) return 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_) Load(fileSize, read);
    loaded_ = true;
  }
  // Subtracting after the offset check cannot wrap, as offset + size could: with 100 bytes held,
  // 20 bytes at 90 go to `read`.
  if (!held_ || offset > bytes_.size() || size > bytes_.size() - offset)
    return read(offset, out, size);
  std::memcpy(out, bytes_.data() + offset, size);
  return 0;
}

const std::vector<unsigned char>* WholeFileBuffer::Whole(std::uint64_t fileSize,
                                                         const ReadFunction& read) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!loaded_) Load(fileSize, read);
  loaded_ = true;
  return held_ ? &bytes_ : nullptr;
}

void WholeFileBuffer::Forget() {
  const std::lock_guard<std::mutex> lock(mutex_);
  loaded_ = false;
  held_ = false;
  bytes_.clear();
}

void WholeFileBuffer::Load(std::uint64_t fileSize, const ReadFunction& read) const {
  if (fileSize == 0 || fileSize > kLargestHeld) return;
  bytes_.resize(static_cast<std::size_t>(fileSize));
  held_ = read(0, bytes_.data(), bytes_.size()) == 0;
  if (!held_) std::vector<unsigned char>().swap(bytes_);
}

}  // namespace tessaly::platform
