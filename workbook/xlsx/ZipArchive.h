#pragma once
// Reading a zip package through its central directory (ZIP64 included). Every size and
// offset is checked against the file, each local header against its central record,
// and entries may not overlap, so a damaged or lying package is refused at open.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/core/Error.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/core/ReadableFile.h"
#include "workbook/xlsx/DeflateBlocks.h"

namespace tessaly::workbook::xlsx {

// The most an entry may inflate to.
inline constexpr std::uint64_t kMaxEntrySize = 0xFFFFFFFFull;

struct ZipEntry {
  std::string name;
  std::uint16_t versionMadeBy = 20;
  std::uint16_t versionNeeded = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = 8;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::string extra;  // central extra fields, the ZIP64 field left out
  std::string comment;
  std::uint64_t localOffset = 0;
  std::uint64_t dataOffset = 0;      // first byte of the compressed data
  std::uint64_t descriptorSize = 0;  // bytes of data descriptor after the data

  // One past the last byte of the entry (local header, data, descriptor).
  std::uint64_t End() const { return dataOffset + compressedSize + descriptorSize; }
};

class ZipArchive {
 public:
  // The archive over `file`, or why it is not a sound zip package.
  static Expected<std::unique_ptr<ZipArchive>> Open(ReadableFile file);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::vector<ZipEntry>& Entries() const { return entries_; }
  // Index of the entry, names compared ASCII case-insensitively.
  std::optional<std::size_t> Find(std::string_view name) const;
  const std::string& Comment() const { return comment_; }
  std::uint64_t FileSize() const { return file_.Size(); }
  // Reads `size` bytes at `offset`; false when the file cannot give them.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
    return file_.ReadAt(offset, out, size);
  }

 private:
  explicit ZipArchive(ReadableFile file) : file_(std::move(file)), fileSize_(file_.Size()) {}
  Outcome Load();
  // The central record at the start of `central`, which lies at file offset `at`.
  Outcome LoadEntry(std::string_view central, std::uint64_t at, std::size_t* used);
  Outcome CheckLocal(ZipEntry& entry);

  ReadableFile file_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t directoryOffset_ = 0;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string, std::size_t> byName_;  // lower-cased name -> index
  std::string comment_;
};

// Where a read of a deflated entry starts instead of at its start: one of its stream's
// block starts, and the content's 32 KiB before it (all there is when less), which the
// blocks after it may refer back to.
struct InflateStart {
  BlockStart block;
  std::string_view window;
};

// Inflates (or reads, for stored entries) one entry in chunks, refusing data beyond
// the declared size and checking size and CRC-32 at the end.
class ZipEntryReader {
 public:
  enum class Status { Data, End, Error };
  // The most content one Next gives.
  static constexpr std::size_t kMaxChunk = 64u << 10;
  // From `from` on when given (the content before it is not read, and the checks at the
  // end take its offset and CRC-before for it).
  ZipEntryReader(const ZipArchive& archive, const ZipEntry& entry,
                 const InflateStart* from = nullptr);
  ~ZipEntryReader();
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;
  // The next piece of the entry's content, valid until the next call.
  Status Next(std::string_view* chunk);
  // Why Next gave Error.
  const Error& Failure() const { return *failure_; }
  // Records where the deflate blocks start as the entry is read (set before the first
  // Next; a stored entry records nothing).
  void RecordBlocks(BlockRecorder* recorder) { recorder_ = recorder; }

 private:
  Status Fail(const char* why);
  // Sets the inflater to go on from `from`.
  void StartAt(const InflateStart& from);

  const ZipArchive& archive_;
  const ZipEntry& entry_;
  struct Inflater;
  std::unique_ptr<Inflater> inflater_;
  std::string in_;
  std::string out_;
  std::uint64_t readCompressed_ = 0;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  std::optional<Error> failure_;
  bool done_ = false;
  bool streamEnded_ = false;
  BlockRecorder* recorder_ = nullptr;
};

// The whole content of an entry, for the small parts; why not when it fails its checks
// or is larger than `limit`.
Expected<std::string> ReadWholeEntry(const ZipArchive& archive, const ZipEntry& entry,
                                     std::uint64_t limit);

}  // namespace tessaly::workbook::xlsx
