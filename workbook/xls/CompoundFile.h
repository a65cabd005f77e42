#pragma once
// The compound-file container of .xls files: read with every chain checked, written anew
// with 512-byte sectors (version 3) keeping the directory entries as they were.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xls {

inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

struct DirectoryEntry {
  std::array<char, 128> raw{};  // the entry as stored; only start and size are rewritten
  std::u16string name;
  std::uint8_t type = 0;        // 0 unused, 1 storage, 2 stream, 5 root
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  std::string data;             // a stream's bytes (the root's mini stream is not kept)
};

struct CompoundFile {
  std::array<char, 16> headerClsid{};
  std::vector<DirectoryEntry> entries;  // entries[0] is the root
};

// Parses a whole file. nullopt (with the reason) for anything inconsistent: a bad
// header, a chain that loops, leaves the file or is too short for its stream, a
// directory link out of range.
std::optional<CompoundFile> ReadCompoundFile(std::string_view bytes, std::string* error);

// The file's bytes: version 3, 512-byte sectors, streams under 4096 bytes in the mini
// stream, DIFAT sectors when the FAT needs more than 109 sectors.
std::string WriteCompoundFile(const CompoundFile& file);

// The index of the stream named `name` (compared case-insensitively) directly under the
// root storage, or -1.
int FindRootStream(const CompoundFile& file, std::u16string_view name);

}  // namespace tessaly::workbook::xls
