#pragma once
// Writing a new zip package: entries copied raw from a source package, byte for byte,
// or compressed anew as a stream (with a data descriptor), then a central directory
// rebuilt with the new offsets (ZIP64 records where they are needed). An entry
// compressed anew is inflated again as its compressed bytes come out, and must give
// back exactly what went in; the CRC-32 of those compressed bytes is kept, so a check
// of the file written can tell they landed as they were made without inflating again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileOps.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

class ZipWriter {
 public:
  explicit ZipWriter(platform::OutputFile& out);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Copies the entry's local header, data and descriptor as they are.
  bool CopyRaw(const ZipArchive& source, const ZipEntry& entry);
  // Copies the whole source file as it is (a package saved without a change).
  bool CopyFile(const ZipArchive& source);
  // Starts a deflated entry with the name, times and attributes of `like`.
  bool BeginEntry(const ZipEntry& like);
  bool WriteEntryData(std::string_view data);
  bool EndEntry();
  // Instead of WriteEntryData and EndEntry: the entry's deflate data made elsewhere (a
  // spliced stream), then its end with the content's size and CRC-32, which the data
  // is inflated and checked against as for any entry compressed here.
  bool WriteCompressedData(std::string_view compressed);
  bool EndCompressedEntry(std::uint64_t size, std::uint32_t crc);
  // Writes the central directory, its records in `order` (indices of the entries as
  // they were written), and the end records, and flushes.
  bool Finish(std::string_view comment, const std::vector<std::size_t>& order);

  // The entries with their new offsets, sizes and CRCs: in the order written, and after
  // Finish in the central directory's order.
  const std::vector<ZipEntry>& Written() const { return written_; }
  // Beside each of Written(): the CRC-32 of the compressed data of an entry compressed
  // anew, nothing for one copied raw.
  const std::vector<std::optional<std::uint32_t>>& WrittenDataCrcs() const { return dataCrcs_; }

 private:
  bool Put(std::string_view bytes);
  // Copies `size` bytes of `source` from `offset`.
  bool PutFrom(const ZipArchive& source, std::uint64_t offset, std::uint64_t size);
  bool Flush();
  bool CloseEntry(std::uint64_t size, std::uint32_t crc);

  platform::OutputFile& out_;
  std::string buffer_;
  std::uint64_t offset_ = 0;
  std::vector<ZipEntry> written_;
  std::vector<std::optional<std::uint32_t>> dataCrcs_;
  struct Deflater;
  std::unique_ptr<Deflater> deflater_;
  bool failed_ = false;
};

}  // namespace tessaly::workbook::xlsx
