#pragma once
// Writing a new zip package: entries copied raw from a source package, byte for byte,
// or compressed anew as a stream (with a data descriptor), then a central directory
// rebuilt with the new offsets (ZIP64 records where they are needed).

#include <cstdint>
#include <memory>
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
  // Starts a deflated entry with the name, times and attributes of `like`.
  bool BeginEntry(const ZipEntry& like);
  bool WriteEntryData(std::string_view data);
  bool EndEntry();
  // Writes the central directory and end records and flushes.
  bool Finish(std::string_view comment);

  // The entries as written, in order, with their new offsets, sizes and CRCs.
  const std::vector<ZipEntry>& Written() const { return written_; }

 private:
  bool Put(std::string_view bytes);
  bool Flush();
  bool Deflate(int flush);

  platform::OutputFile& out_;
  std::string buffer_;
  std::uint64_t offset_ = 0;
  std::vector<ZipEntry> written_;
  struct Deflater;
  std::unique_ptr<Deflater> deflater_;
  std::string zout_;
  bool failed_ = false;
};

}  // namespace tessaly::workbook::xlsx
