#include "workbook/xlsx/PackageCheck.h"

namespace tessaly::workbook::xlsx {

bool CheckWrittenPackage(const std::string& path, const std::vector<ZipEntry>& written,
                         const std::vector<bool>& fresh) {
  std::string error;
  const auto archive = ZipArchive::Open(path, &error);
  if (!archive || archive->Entries().size() != written.size() || fresh.size() != written.size()) return false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const ZipEntry& got = archive->Entries()[i];
    const ZipEntry& want = written[i];
    if (got.name != want.name || got.method != want.method || got.crc != want.crc ||
        got.compressedSize != want.compressedSize || got.uncompressedSize != want.uncompressedSize ||
        got.localOffset != want.localOffset || got.dataOffset != want.dataOffset)
      return false;
    if (!fresh[i]) continue;
    ZipEntryReader reader(*archive, got);
    std::string_view chunk;
    ZipEntryReader::Status st;
    while ((st = reader.Next(&chunk)) == ZipEntryReader::Status::Data) {
    }
    if (st != ZipEntryReader::Status::End) return false;
  }
  return true;
}

}  // namespace tessaly::workbook::xlsx
