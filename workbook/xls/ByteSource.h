#pragma once
// Random access to the bytes of a compound file: a buffer in memory, or an open file
// read piece by piece, so that a large file need not be held whole to be checked.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/core/ReadableFile.h"

namespace tessaly::workbook::xls {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // The `count` bytes at `offset`, which lie inside the source; the view stays valid
  // until the next call. Shorter than asked only on a read error.
  virtual std::string_view Bytes(std::uint64_t offset, std::size_t count) = 0;
  // Hands the `count` bytes at `offset`, which lie inside the source, to `sink` in one or
  // more parts, in order: a source that holds its bytes in pieces hands them as they are,
  // not joined. False on a read error or when the sink refuses.
  virtual bool Parts(std::uint64_t offset, std::size_t count,
                     const std::function<bool(std::string_view)>& sink) {
    const std::string_view bytes = Bytes(offset, count);
    return bytes.size() == count && sink(bytes);
  }
  // Copies the `count` bytes at `offset`, which lie inside the source, into `out`; false
  // on a read error.
  virtual bool CopyTo(std::uint64_t offset, std::size_t count, char* out) {
    const std::string_view bytes = Bytes(offset, count);
    if (bytes.size() != count) return false;
    std::copy(bytes.begin(), bytes.end(), out);
    return true;
  }
  // Whether CopyTo may be called from several threads at once.
  virtual bool ConcurrentCopies() const { return false; }
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::string_view Bytes(std::uint64_t offset, std::size_t count) override {
    return bytes_.substr(offset, count);
  }
  bool ConcurrentCopies() const override { return true; }

 private:
  std::string_view bytes_;
};

// An open file (the workbook read, or the file a save wrote), read piece by piece. Its
// copies may run on several threads at once, so the file's reads must allow that, as
// those of ReadableFile::Of do.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(ReadableFile file) : file_(std::move(file)) {}
  std::uint64_t Size() const override { return file_.Size(); }
  std::string_view Bytes(std::uint64_t offset, std::size_t count) override;
  // Read straight into `out`, not through the buffer.
  bool CopyTo(std::uint64_t offset, std::size_t count, char* out) override {
    return file_.ReadAt(offset, out, count);
  }
  bool ConcurrentCopies() const override { return true; }

 private:
  ReadableFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace tessaly::workbook::xls
