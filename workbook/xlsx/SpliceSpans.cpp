#include "workbook/xlsx/SpliceSpans.h"

#include <algorithm>

#include "workbook/core/Crc32.h"

namespace tessaly::workbook::xlsx {
namespace {

// Bytes no longer needed are dropped in steps this large, so that the held bytes are
// not moved for every chunk.
constexpr std::uint64_t kDropStep = 1u << 20;

}  // namespace

SpliceSpanCollector::SpliceSpanCollector(const BlockIndex& old) : old_(old), crc_(0) {}

void SpliceSpanCollector::StartAt(std::uint64_t offset, std::uint32_t crcBefore,
                                  std::string_view window) {
  passed_ = offset;
  lastNewEnd_ = offset;
  crc_ = crcBefore;
  held_.assign(window);
  heldFrom_ = offset - std::min<std::uint64_t>(offset, window.size());
}

std::uint64_t SpliceSpanCollector::NewOffsetOfBlock(std::size_t block, std::int64_t delta) const {
  const std::uint64_t offset = block < old_.blocks.size() ? old_.blocks[block].offset : old_.size;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + delta);
}

std::string_view SpliceSpanCollector::Held(std::uint64_t from, std::uint64_t to) const {
  return std::string_view(held_).substr(static_cast<std::size_t>(from - heldFrom_),
                                        static_cast<std::size_t>(to - from));
}

void SpliceSpanCollector::Change(const StreamChange& c) {
  if (broken_) return;
  // A change must lie where the stream stands now (new = old + delta), not yet passed,
  // inside the old stream.
  const bool fits =
      c.oldBegin <= c.oldEnd && c.newBegin <= c.newEnd && c.oldEnd <= old_.size &&
      static_cast<std::int64_t>(c.newBegin) - static_cast<std::int64_t>(c.oldBegin) == delta_ &&
      c.newBegin >= passed_ && c.newBegin >= lastNewEnd_;
  if (!fits) {
    broken_ = true;
    return;
  }
  const SplicePlan plan = PlanSplice(old_, c.oldBegin, c.oldEnd);
  const std::int64_t deltaAfter =
      static_cast<std::int64_t>(c.newEnd) - static_cast<std::int64_t>(c.oldEnd);
  if (!spans_.empty() && !spans_.back().complete) {
    // Still inside the last span: it now reaches a window past this change too.
    Span& span = spans_.back();
    span.plan.resumeBlock = std::max(span.plan.resumeBlock, plan.resumeBlock);
    span.newEnd = NewOffsetOfBlock(span.plan.resumeBlock, deltaAfter);
  } else {
    Span span;
    span.plan = plan;
    span.newBegin = NewOffsetOfBlock(plan.firstBlock, delta_);
    span.newEnd = NewOffsetOfBlock(plan.resumeBlock, deltaAfter);
    const std::uint64_t windowFrom = span.newBegin - std::min(span.newBegin, kDeflateWindow);
    // The blocks kept before it must follow the last span, and its window still be held.
    if ((!spans_.empty() && plan.firstBlock < spans_.back().plan.resumeBlock) ||
        windowFrom < heldFrom_) {
      broken_ = true;
      return;
    }
    spans_.push_back(std::move(span));
  }
  delta_ = deltaAfter;
  lastNewEnd_ = c.newEnd;
}

void SpliceSpanCollector::Bytes(std::string_view bytes) {
  const std::uint64_t chunkFrom = passed_;
  const auto sum = [&](std::string_view part) { crc_ = Crc32(crc_, part.data(), part.size()); };
  // The CRC is taken exactly at the end of a span this chunk completes, for a stream
  // cut off there.
  const bool spanEndsHere = !broken_ && !spans_.empty() && !spans_.back().complete &&
                            spans_.back().plan.resumeBlock != old_.blocks.size() &&
                            spans_.back().newEnd > chunkFrom &&
                            spans_.back().newEnd <= chunkFrom + bytes.size();
  if (spanEndsHere) {
    const auto split = static_cast<std::size_t>(spans_.back().newEnd - chunkFrom);
    sum(bytes.substr(0, split));
    spanEnd_ = spans_.back().newEnd;
    spanEndCrc_ = crc_;
    sum(bytes.substr(split));
  } else {
    sum(bytes);
  }
  passed_ += bytes.size();
  if (broken_) return;
  const std::uint64_t needFrom = NeededFrom();
  if (needFrom >= heldFrom_ + held_.size()) {
    // Nothing held is needed any more, nor this chunk before `needFrom`.
    held_.assign(bytes.substr(
        static_cast<std::size_t>(std::min<std::uint64_t>(needFrom - chunkFrom, bytes.size()))));
    heldFrom_ = passed_ - held_.size();
    return;
  }
  held_.append(bytes);
  if (!spans_.empty() && !spans_.back().complete) CompleteIfPassed(spans_.back());
  const std::uint64_t dropTo = NeededFrom();
  if (dropTo < heldFrom_ + kDropStep) return;
  held_.erase(0, static_cast<std::size_t>(dropTo - heldFrom_));
  heldFrom_ = dropTo;
}

void SpliceSpanCollector::CompleteIfPassed(Span& span) {
  // A span that runs to the end of the stream is complete only at its end.
  if (span.plan.resumeBlock == old_.blocks.size() || passed_ < span.newEnd) return;
  const std::uint64_t windowFrom = span.newBegin - std::min(span.newBegin, kDeflateWindow);
  span.window = Held(windowFrom, span.newBegin);
  span.data = Held(span.newBegin, span.newEnd);
  span.complete = true;
}

std::uint64_t SpliceSpanCollector::NeededFrom() const {
  std::uint64_t begin = 0;
  if (!spans_.empty() && !spans_.back().complete) {
    begin = spans_.back().newBegin;
  } else {
    // A change still to come lies after what has passed (changes are told before their
    // bytes), so its span starts at the last block start passed or a later one.
    const std::uint64_t oldPassed =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(passed_) - delta_);
    const auto after =
        std::upper_bound(old_.blocks.begin(), old_.blocks.end(), oldPassed,
                         [](std::uint64_t v, const BlockStart& b) { return v < b.offset; });
    const std::size_t block = after == old_.blocks.begin()
                                  ? 0
                                  : static_cast<std::size_t>(after - old_.blocks.begin() - 1);
    begin = NewOffsetOfBlock(block, delta_);
  }
  return begin - std::min(begin, kDeflateWindow);  // with the window before it
}

std::optional<std::vector<SpliceSpan>> SpliceSpanCollector::Finish(bool cutAfterSpans) {
  // No change at all leaves nothing to splice; the whole stream is compressed instead.
  if (broken_ || spans_.empty()) return std::nullopt;
  if (cutAfterSpans
          ? !SpansComplete()
          : static_cast<std::int64_t>(passed_) - delta_ != static_cast<std::int64_t>(old_.size))
    return std::nullopt;
  Span& last = spans_.back();
  if (!last.complete) {
    if (last.plan.resumeBlock != old_.blocks.size())
      return std::nullopt;  // ended before the old stream resumed
    const std::uint64_t windowFrom = last.newBegin - std::min(last.newBegin, kDeflateWindow);
    last.window = Held(windowFrom, last.newBegin);
    last.data = Held(last.newBegin, passed_);
    last.complete = true;
    spanEnd_ = passed_;
    spanEndCrc_ = crc_;
  }
  std::vector<SpliceSpan> spans;
  for (const Span& s : spans_) spans.push_back(SpliceSpan{s.plan, s.window, s.data});
  return spans;
}

}  // namespace tessaly::workbook::xlsx
