#pragma once
// Random access to the bytes of a compound file: a buffer in memory, or a file on disk
// read piece by piece, so that a large file need not be held whole to be checked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly::workbook::xls {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // The `count` bytes at `offset`, which lie inside the source; the view stays valid
  // until the next call. Shorter than asked only on a read error.
  virtual std::string_view Bytes(std::uint64_t offset, std::size_t count) = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::string_view Bytes(std::uint64_t offset, std::size_t count) override { return bytes_.substr(offset, count); }

 private:
  std::string_view bytes_;
};

// A regular file opened read-only; Open fails for anything else and for files larger
// than `maxSize`.
class FileSource final : public ByteSource {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;
  bool Open(const std::string& path, std::uint64_t maxSize);
  std::uint64_t Size() const override { return size_; }
  std::string_view Bytes(std::uint64_t offset, std::size_t count) override;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string buffer_;
};

}  // namespace tessaly::workbook::xls
