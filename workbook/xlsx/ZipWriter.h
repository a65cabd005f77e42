#pragma once
// Writing a new zip package: entries copied raw from a source package, byte for byte,
// or compressed anew as a stream (with a data descriptor), then a central directory
// rebuilt with the new offsets (ZIP64 records where they are needed). An entry
// compressed anew is inflated again as its compressed bytes are read back from the
// file, and must give back exactly what went in; of the bytes copied raw the CRC-32 is
// kept, so a check of the file written can tell they landed as they were read.
//
// A package small enough to be read back whole (see OutputFile::ReadBackAt) has its
// entries compressed anew checked when it is finished, from that one read of the whole
// file, which the package check after reads too; a larger one's are read back and
// checked as they are written, beside the compression.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileOps.h"
#include "workbook/core/Error.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// Bytes copied raw into the file written: where they are and their CRC-32.
struct CopiedSpan {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// What an entry's content must pass besides its size and CRC-32 (a sheet's order, say):
// fed the content as it is inflated back from the file, on the thread that does it, so
// that what is checked is what the device stored.
struct ContentCheck {
  std::function<bool(std::string_view)> feed;
  std::function<bool()> finish;  // after the last piece
  std::string refusal;           // the reason when either says no
};

class ZipWriter {
 public:
  // `expectedSize`: about how large the package written will be (0: not known, which
  // checks each entry as it is written).
  explicit ZipWriter(platform::OutputFile& out, std::uint64_t expectedSize = 0);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Copies the entry's local header, data and descriptor as they are.
  bool CopyRaw(const ZipArchive& source, const ZipEntry& entry);
  // Copies the whole source file as it is (a package saved without a change); its
  // entries count as written where they were.
  bool CopyFile(const ZipArchive& source);
  // Starts a deflated entry with the name, times and attributes of `like`. Its check
  // (EndEntry, or Finish for a small package) fails when the file does not give back
  // what was compressed, or when what it gives back does not pass `content`.
  bool BeginEntry(const ZipEntry& like, std::shared_ptr<ContentCheck> content = nullptr);
  bool WriteEntryData(std::string_view data);
  bool EndEntry();
  // Instead of WriteEntryData and EndEntry: the entry's deflate data made elsewhere (a
  // spliced stream), then its end with the content's size and CRC-32, which the data
  // read back is inflated and checked against as for any entry compressed here.
  bool WriteCompressedData(std::string_view compressed);
  bool EndCompressedEntry(std::uint64_t size, std::uint32_t crc);
  // Writes the central directory, its records in `order` (indices of the entries as
  // they were written), and the end records, and flushes.
  bool Finish(std::string_view comment, const std::vector<std::size_t>& order);

  // The entries with their new offsets, sizes and CRCs: in the order written, and after
  // Finish in the central directory's order.
  const std::vector<ZipEntry>& Written() const { return written_; }
  // Every run of bytes copied raw, in file order.
  const std::vector<CopiedSpan>& Copied() const { return copied_; }
  // Whether a step failed, and why: every later step fails too.
  bool Failed() const { return failure_.has_value(); }
  Error Failure() const {
    return failure_.value_or(Error::Make(ErrorCode::Io, "zip writer used out of order"));
  }

 private:
  bool Put(std::string_view bytes);
  // Writes to the file, and reads back what belongs to the entry being compressed.
  bool WriteOut(std::string_view bytes);
  // Copies `size` bytes of `source` from `offset`.
  bool PutFrom(const ZipArchive& source, std::uint64_t offset, std::uint64_t size);
  bool Flush();
  // Ends the entry begun: its check (or, checked at the end, a note of it), then its
  // data descriptor.
  bool CloseEntry(std::uint64_t size, std::uint32_t crc);
  bool PutDescriptor(ZipEntry& e);
  // The checks left for the end, from the finished file read back.
  bool CheckAtEnd();
  // Keeps the first reason; false.
  bool Fail(ErrorCode code, std::string why, std::optional<std::uint64_t> offset = std::nullopt);

  platform::OutputFile& out_;
  std::string buffer_;
  std::uint64_t offset_ = 0;   // bytes put, the buffered ones included
  std::uint64_t flushed_ = 0;  // bytes handed to the file
  std::string readBack_;
  std::vector<ZipEntry> written_;
  std::vector<CopiedSpan> copied_;
  struct Deflater;
  std::unique_ptr<Deflater> deflater_;
  bool checkAtEnd_ = false;
  struct EndCheck;
  std::vector<EndCheck> endChecks_;
  std::optional<Error> failure_;
};

}  // namespace tessaly::workbook::xlsx
