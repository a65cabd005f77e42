/*
 * Rereads a finished package and compares it with the writer's own records: first that it opens as
 * an archive, then the number of entries and their fields, then the CRC of the spans copied raw.
 * The first mismatch ends the check, and each failure comes back as CheckFailed with the same text
 * in front.
 */
#include "workbook/xlsx/PackageCheck.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "workbook/core/Crc32.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kReadChunk = 1u << 20;

Error CheckFailed(std::uint64_t offset, std::string why) {
  return Error::At(ErrorCode::CheckFailed, offset, "written package: " + std::move(why));
}

bool SameEntry(const ZipEntry& got, const ZipEntry& want) {
  return got.name == want.name && got.method == want.method && got.crc == want.crc &&
         got.compressedSize == want.compressedSize &&
         got.uncompressedSize == want.uncompressedSize && got.localOffset == want.localOffset &&
         got.dataOffset == want.dataOffset;
}

// The CRC-32 of `size` bytes of the file from `offset`; nullopt when it cannot give them.
std::optional<std::uint32_t> StoredCrc(const ReadableFile& file, std::uint64_t offset,
                                       std::uint64_t size) {
  std::string chunk;
  std::uint32_t crc = 0;
  // One buffer of at most 1 MiB serves the whole span, with the CRC carried from piece to piece:
  // 2.5 MiB is read as 1, 1 and 0.5 MiB. A size of 0 reads nothing and gives 0.
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, size - done));
    chunk.resize(n);
    if (!file.ReadAt(offset + done, chunk.data(), n)) return std::nullopt;
    crc = Crc32(crc, chunk.data(), n);
    done += n;
  }
  return crc;
}

}  // namespace

Outcome CheckWrittenPackage(const ReadableFile& file, const std::vector<ZipEntry>& written,
                            const std::vector<CopiedSpan>& copied) {
  const auto archive = ZipArchive::Open(file);
  if (!archive) {
    const Error& why = archive.error();
    return Error{ErrorCode::CheckFailed, why.offset, "written package: " + why.description};
  }
  const std::vector<ZipEntry>& entries = (*archive)->Entries();
  if (entries.size() != written.size())
    return Error::Make(ErrorCode::CheckFailed, "written package: entry count differs");
  // Compared by position, so the order must agree too; the count check above keeps `entries[i]` in
  // range.
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!SameEntry(entries[i], written[i]))
      return CheckFailed(entries[i].localOffset, "entry differs");
  }
  for (const CopiedSpan& span : copied) {
    // A failed read gives nullopt, which equals no CRC, so it is refused here as well.
    if (StoredCrc(file, span.offset, span.size) != span.crc)
      return CheckFailed(span.offset, "copied bytes differ");
  }
  return {};
}

}  // namespace tessaly::workbook::xlsx
