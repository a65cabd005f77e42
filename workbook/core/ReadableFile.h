#pragma once
// Random access to the bytes of one open file: the workbook being read, or the file a
// save has just written (read back through its own descriptor, never by opening its
// path again). The container readers take it, so the same reader checks both.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tessaly::platform {
class InputFile;
class OutputFile;
}  // namespace tessaly::platform

namespace tessaly::workbook {

class ReadableFile {
 public:
  // Reads exactly `size` bytes at `offset`: 0 or an errno value.
  using ReadAtFunction = std::function<int(std::uint64_t offset, void* out, std::size_t size)>;

  ReadableFile(std::uint64_t size, ReadAtFunction readAt)
      : size_(size), readAt_(std::move(readAt)) {}
  // The workbook as it was opened; the file stays open as long as this does.
  static ReadableFile Of(std::shared_ptr<const platform::InputFile> file);
  // What was written to `file` so far (by its own count); `file` must outlive this.
  static ReadableFile Of(const platform::OutputFile& file);
  // The reads of both may be made from several threads at once.

  std::uint64_t Size() const { return size_; }
  // False outside the file or when the read fails.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t size) const;

 private:
  std::uint64_t size_;
  ReadAtFunction readAt_;
};

}  // namespace tessaly::workbook
