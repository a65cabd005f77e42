#include "workbook/xlsx/DeflateBlocks.h"

#include <string>

#include "workbook/core/Crc32.h"

namespace tessaly::workbook::xlsx {
namespace {

// inflate() leaves in data_type the count of bits it holds but has not used (below 64),
// 64 while in the final block and 128 right after a block's end (AtBlockEnd).
constexpr int kUnusedBits = 63;
constexpr int kInFinalBlock = 64;
constexpr std::size_t kFewBlocks = 16;
constexpr std::uint64_t kLeastAverageBlock = 256;  // compressed bytes

std::uint64_t BitsUsed(const z_stream& z) {
  return static_cast<std::uint64_t>(z.total_in) * 8 -
         static_cast<std::uint64_t>(z.data_type & kUnusedBits);
}

}  // namespace

BlockRecorder::BlockRecorder() { index_.blocks.push_back(BlockStart{0, 0, 0}); }

void BlockRecorder::AfterInflate(const z_stream& z, int rc) {
  if (broken_ || ended_) return;
  if (rc == Z_STREAM_END) {
    // inflate drops the padding bits after the final block before it says so, so the
    // stream's last bit is the one seen when the final block ended.
    ended_ = true;
    broken_ = index_.endBit == 0;
    index_.size = z.total_out;
    return;
  }
  if (!AtBlockEnd(z)) return;
  const std::uint64_t bit = BitsUsed(z);
  if (z.data_type & kInFinalBlock) {
    index_.endBit = bit;  // the end of the final block starts nothing
    return;
  }
  const BlockStart& last = index_.blocks.back();
  if (bit == last.bit) return;  // the same boundary seen again
  if (withCrc_ != index_.blocks.size() || bit < last.bit || z.total_out < last.offset) {
    broken_ = true;  // a start passed without its CRC: the caller's loop does not fit
    return;
  }
  // Producers' blocks hold kilobytes; a stream of tiny blocks (a hostile one) is not
  // indexed, so the index stays a small fraction of the compressed size.
  if (index_.blocks.size() > kFewBlocks + z.total_in / kLeastAverageBlock) {
    broken_ = true;
    index_.blocks = {};
    return;
  }
  index_.blocks.push_back(BlockStart{bit, z.total_out, 0});
}

void BlockRecorder::Covered(std::uint64_t size, std::uint32_t crc) {
  if (withCrc_ < index_.blocks.size() && index_.blocks[withCrc_].offset == size) {
    index_.blocks[withCrc_].crcBefore = crc;
    ++withCrc_;
  }
}

std::optional<BlockIndex> BlockRecorder::Finish(std::uint32_t crc) const {
  if (broken_ || !ended_ || withCrc_ != index_.blocks.size()) return std::nullopt;
  BlockIndex index = index_;
  index.crc = crc;
  return index;
}

std::optional<BlockIndex> IndexDeflateStream(std::string_view compressed) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  BlockRecorder recorder;
  std::string out(64u << 10, '\0');
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_BLOCK);
    const std::size_t n = out.size() - z.avail_out;
    crc = Crc32(crc, out.data(), n);
    size += n;
    recorder.AfterInflate(z, rc);
    recorder.Covered(size, crc);
    if (rc == Z_BUF_ERROR && !AtBlockEnd(z)) break;  // the input ended inside the stream
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? recorder.Finish(crc) : std::nullopt;
}

}  // namespace tessaly::workbook::xlsx
