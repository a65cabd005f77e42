#pragma once
// Collecting, from a new stream as it passes, the pieces a deflate splice needs: for
// each group of changes, the new data from the old block before it to the old block a
// window after it, and the window before that. Only those pieces and the last block
// or so passed are held, so memory does not grow with the stream.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xlsx/DeflateBlocks.h"
#include "workbook/xlsx/DeflateSplice.h"
#include "workbook/xlsx/StreamChange.h"

namespace tessaly::workbook::xlsx {

class SpliceSpanCollector {
 public:
  explicit SpliceSpanCollector(const BlockIndex& old);
  // For a new stream passed from `offset` on rather than from its start, before anything
  // else: the bytes before it are the old stream's (no change lies there), `crcBefore`
  // their CRC-32, and `window` their last 32 KiB (all of them when fewer).
  void StartAt(std::uint64_t offset, std::uint32_t crcBefore, std::string_view window);

  void Change(const StreamChange& change);
  void Bytes(std::string_view bytes);
  // Whether every span has all the new data it needs, so that a stream with nothing
  // left to change may be cut off here.
  bool SpansComplete() const { return !broken_ && !spans_.empty() && spans_.back().complete; }
  // The spans once the whole new stream has passed, or once it was cut off with
  // `cutAfterSpans` after SpansComplete; valid while the collector lives. Nothing when
  // the changes reported do not fit the old stream (then the stream is to be
  // compressed whole).
  std::optional<std::vector<SpliceSpan>> Finish(bool cutAfterSpans = false);

  // Of the whole new stream passed, to check the spliced stream against.
  std::uint64_t Size() const { return passed_; }
  std::uint32_t Crc() const { return crc_; }
  // Of the new stream up to the end of the last span's data, once SpansComplete: what
  // a stream cut off after its spans is checked against.
  std::uint64_t SizeThroughSpans() const { return spanEnd_; }
  std::uint32_t CrcThroughSpans() const { return spanEndCrc_; }

 private:
  struct Span {
    SplicePlan plan;
    std::uint64_t newBegin = 0;  // of the first block replaced
    std::uint64_t newEnd = 0;    // of the resume block, where the data ends
    std::string window;
    std::string data;
    bool complete = false;
  };
  std::uint64_t NewOffsetOfBlock(std::size_t block, std::int64_t delta) const;
  std::string_view Held(std::uint64_t from, std::uint64_t to) const;
  void CompleteIfPassed(Span& span);
  // The first new byte a span may still need (a window before its first block).
  std::uint64_t NeededFrom() const;

  const BlockIndex& old_;
  std::vector<Span> spans_;
  std::int64_t delta_ = 0;  // new offset minus old offset after the last change
  std::uint64_t lastNewEnd_ = 0;
  std::string held_;  // new bytes from heldFrom_ on
  std::uint64_t heldFrom_ = 0;
  std::uint64_t passed_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t spanEnd_ = 0;  // where the last span completed ends, and the CRC there
  std::uint32_t spanEndCrc_ = 0;
  bool broken_ = false;
};

}  // namespace tessaly::workbook::xlsx
