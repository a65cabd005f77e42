#pragma once
// Where the blocks of a raw deflate stream start, found while the stream is inflated
// with Z_BLOCK: each start's bit position in the compressed data, its offset in the
// uncompressed data and the CRC-32 of everything before it. A stream can be cut at any
// of these starts and joined to other blocks at bit level, which is what lets an edit
// recompress only the blocks around it.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xlsx {

struct BlockStart {
  std::uint64_t bit = 0;        // first bit of the block header in the compressed data
  std::uint64_t offset = 0;     // uncompressed bytes before the block
  std::uint32_t crcBefore = 0;  // CRC-32 of those bytes
};

struct BlockIndex {
  std::vector<BlockStart> blocks;  // in stream order, the first at bit 0
  std::uint64_t endBit = 0;        // one past the final block's last bit
  std::uint64_t size = 0;          // uncompressed size
  std::uint32_t crc = 0;           // CRC-32 of the whole uncompressed data
};

// Builds a BlockIndex beside an inflate loop that runs with Z_BLOCK. The CRC of each
// start comes from the caller's own running CRC, so the data is not summed twice.
class BlockRecorder {
 public:
  BlockRecorder();
  // After each inflate(&z, Z_BLOCK) call that returned `rc`.
  void AfterInflate(const z_stream& z, int rc);
  // The caller's CRC-32 of the first `size` uncompressed bytes, given at least once
  // at every block start (inflate with Z_BLOCK stops there, so these meet).
  void Covered(std::uint64_t size, std::uint32_t crc);
  // The index once the stream has ended with every start's CRC known; nothing when
  // it did not end or a start was passed without its CRC.
  std::optional<BlockIndex> Finish(std::uint32_t crc) const;
  // The block starts recorded so far, for a pass that keeps something at some of them
  // (a start's CRC may still be unknown; the index Finish gives has it).
  const std::vector<BlockStart>& StartsSoFar() const { return index_.blocks; }

 private:
  BlockIndex index_;
  std::size_t withCrc_ = 1;  // starts whose CRC is known
  bool ended_ = false;
  bool broken_ = false;
};

// True when the last inflate(..., Z_BLOCK) call stopped at the end of a block.
inline bool AtBlockEnd(const z_stream& z) { return (z.data_type & 128) != 0; }

// Indexes a whole raw deflate stream held in memory; nothing when it is not one whole
// stream with nothing after it.
std::optional<BlockIndex> IndexDeflateStream(std::string_view compressed);

}  // namespace tessaly::workbook::xlsx
