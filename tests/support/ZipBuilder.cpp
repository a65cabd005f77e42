/*
 * Builds a zip archive in memory. Each entry is written as a local header, its name and its data,
 * while a matching directory record collects in a second string. That directory is appended after
 * the last entry, then the end records that locate it. Offsets are taken from the length of the
 * growing string, so the order of the appends fixes every position the archive states.
 */
#include "tests/support/ZipBuilder.h"

#include <zlib.h>

#include <cstdint>

#include "workbook/core/LittleEndian.h"

namespace tessaly::testing {
namespace {

using workbook::Append16;
using workbook::Append32;

}  // namespace

std::string RawDeflate(const std::string& data, int level, int strategy) {
  z_stream z{};
  // Negative window bits make zlib write a raw stream without its header and checksum, the form
  // zip method 8 holds.
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
  // deflateBound gives the worst-case size, so a single Z_FINISH call has room to complete; the
  // resize below trims the rest.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string BuildZip(const std::vector<PackEntry>& entries) {
  std::string zip, central;
  for (const PackEntry& e : entries) {
    const std::string data = e.stored ? e.content : RawDeflate(e.content, e.level, e.strategy);
    // The CRC covers the uncompressed content, even when deflated data or a false size is written.
    const auto crc = static_cast<unsigned>(crc32(
        0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size())));
    const auto size =
        static_cast<unsigned>(e.declaredSize >= 0 ? e.declaredSize : e.content.size());
    // Must be read before the local header is appended, since the directory points at the header's
    // first byte.
    const auto offset = static_cast<unsigned>(zip.size());
    for (std::string* h : {&zip, &central}) {
      Append32(*h, h == &zip ? 0x04034b50 : 0x02014b50);
      if (h == &central) Append16(*h, 20);
      Append16(*h, 20);
      Append16(*h, 0);
      Append16(*h, e.stored ? 0 : 8);
      Append32(*h, 0);
      Append32(*h, crc);
      Append32(*h, static_cast<unsigned>(data.size()));
      Append32(*h, size);
      Append16(*h, static_cast<std::uint16_t>(e.name.size()));
      Append16(*h, 0);
      if (h == &central) {
        Append32(*h, 0);  // comment length, disk
        Append16(*h, 0);  // internal attributes
        Append32(*h, 0);  // external attributes
        Append32(*h, offset);
      }
      *h += e.name;
    }
    zip += data;
  }
  const auto dirOffset = static_cast<unsigned>(zip.size());
  zip += central;
  // 0xFFFF itself counts as too many, because in the 16-bit field it marks the ZIP64 record.
  const bool many = entries.size() >= 0xFFFF;
  if (many) {
    // ZIP64 end record and locator for an entry count beyond 16 bits.
    const auto at = static_cast<unsigned>(zip.size());
    Append32(zip, 0x06064b50);
    // The record's length after its first 12 bytes: 56 - 12 = 44.
    Append32(zip, 44);
    Append32(zip, 0);
    Append16(zip, 45);
    Append16(zip, 45);
    Append32(zip, 0);
    Append32(zip, 0);
    for (int i = 0; i < 2; ++i) {
      Append32(zip, static_cast<unsigned>(entries.size()));
      Append32(zip, 0);
    }
    Append32(zip, static_cast<unsigned>(central.size()));
    Append32(zip, 0);
    Append32(zip, dirOffset);
    Append32(zip, 0);
    Append32(zip, 0x07064b50);
    Append32(zip, 0);
    Append32(zip, at);
    Append32(zip, 0);
    Append32(zip, 1);
  }
  Append32(zip, 0x06054b50);
  Append32(zip, 0);
  Append16(zip, many ? 0xFFFF : static_cast<unsigned>(entries.size()));
  Append16(zip, many ? 0xFFFF : static_cast<unsigned>(entries.size()));
  Append32(zip, static_cast<unsigned>(central.size()));
  Append32(zip, dirOffset);
  Append16(zip, 0);
  return zip;
}

}  // namespace tessaly::testing
