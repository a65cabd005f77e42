/*
 * Chooses the workbook format by comparing the file's leading bytes with two signatures of
 * different lengths.
 */
#include "workbook/FileSignature.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/InputFile.h"

namespace tessaly::workbook {
namespace {

constexpr unsigned char kZipSignature[] = {'P', 'K', 3, 4};
constexpr unsigned char kCompoundSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

WorkbookFormat DetectWorkbookFormat(const platform::InputFile& file) {
  unsigned char head[sizeof kCompoundSignature] = {};
  // Asks for no more than the file holds: a 5-byte file can still match the four-byte zip
  // signature, but never the eight-byte compound one.
  const std::size_t got =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), sizeof head));
  // A failed read counts as Unknown, like a foreign file.
  if (file.ReadAt(0, head, got) != 0) return WorkbookFormat::Unknown;
  if (got >= sizeof kZipSignature && std::memcmp(head, kZipSignature, sizeof kZipSignature) == 0) {
    return WorkbookFormat::ZipPackage;
  }
  if (got == sizeof kCompoundSignature &&
      std::memcmp(head, kCompoundSignature, sizeof kCompoundSignature) == 0) {
    return WorkbookFormat::CompoundFile;
  }
  return WorkbookFormat::Unknown;
}

}  // namespace tessaly::workbook
