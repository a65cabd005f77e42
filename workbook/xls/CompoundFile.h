#pragma once
// The compound-file container of .xls files: read with every chain checked, written anew
// with 512-byte sectors (version 3) keeping the directory entries as they were.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/Error.h"
#include "workbook/xls/ByteSource.h"

namespace tessaly::workbook::xls {

inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

struct DirectoryEntry {
  std::array<char, 128> raw{};  // the entry as stored; only start and size are rewritten
  std::u16string name;
  std::uint8_t type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  std::string data;  // a stream's bytes (the root's mini stream is not kept)
  // When not empty, the stream's bytes instead of `data`: views, in order, of buffers the
  // file's owner keeps alive. A large stream is written from the pieces of its edits
  // rather than joined into a new buffer.
  std::vector<std::string_view> pieces;
  // The buffer a stream was read into when the file was read for StreamStorage::Buffers;
  // its one piece views it.
  std::shared_ptr<char[]> buffer;

  // The stream's bytes as pieces (its data, whole, when it has none).
  std::vector<std::string_view> Pieces() const;
  std::uint64_t Size() const;
};

struct CompoundFile {
  std::array<char, 16> headerClsid{};
  std::vector<DirectoryEntry> entries;  // entries[0] is the root
};

// Where a file read keeps its streams: each in its `data`, or each in a `buffer` of its
// own that is not zero-filled before the stream is read into it (a large stream's pages
// are touched once, by the read).
enum class StreamStorage { Data, Buffers };

// Parses a whole file. The reason for anything inconsistent: a bad header, a chain that
// loops, leaves the file or is too short for its stream, a directory link out of range.
Expected<CompoundFile> ReadCompoundFile(std::string_view bytes);
// The same from any source. With `expected`, the streams are not kept but compared, piece
// by piece, with those of `expected`, whose directory entries must match too (all but
// start sector and size): this checks a written file without holding it whole.
Expected<CompoundFile> ReadCompoundFile(ByteSource& source, const CompoundFile* expected,
                                        StreamStorage storage = StreamStorage::Data);

// Where the bytes of a written file go, piece after piece; false stops the writing.
using ByteSink = std::function<bool(std::string_view)>;

// Writes the file: version 3, 512-byte sectors, streams under 4096 bytes in the mini
// stream, DIFAT sectors when the FAT needs more than 109 sectors. The streams are
// handed to `sink` as they are, not copied into one buffer.
bool WriteCompoundFile(const CompoundFile& file, const ByteSink& sink);
// The file's bytes as one buffer.
std::string WriteCompoundFile(const CompoundFile& file);

// The index of the stream named `name` (compared case-insensitively) directly under the
// root storage, or -1.
int FindRootStream(const CompoundFile& file, std::u16string_view name);

}  // namespace tessaly::workbook::xls
