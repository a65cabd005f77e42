#include "workbook/xlsx/ResumePoints.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "workbook/xlsx/DeflateSplice.h"

namespace tessaly::workbook::xlsx {
namespace {

// Past these the scan stops: a head, a row tag or a row longer than any producer writes
// (the splice passes over a row of up to 4 MiB at once, XmlTokenizer::kMaxToken).
constexpr std::uint64_t kLongestHead = 1u << 20;
constexpr std::uint64_t kLongestTag = 4u << 10;
constexpr std::uint64_t kLongestRow = 1u << 20;
// Bytes scanned are dropped in steps this large, not at every chunk.
constexpr std::uint64_t kDropStep = 256u << 10;
// The scan looks behind a byte it finds by this much at most ("sheetData" from its `D`),
// and looks again at this many last bytes when more come (a text the chunk cuts).
constexpr std::size_t kLookBack = 8;

bool EndsName(char c) { return IsXmlSpace(c) || c == '/' || c == '>'; }

// Whether `s[at]` starts a `<row` tag, as XmlTokenizer::SkipToElement finds it.
bool RowTagAt(std::string_view s, std::size_t at) {
  return s.size() - at > 4 && s.compare(at, 4, "<row") == 0 && EndsName(s[at + 4]);
}

// The first place from `from` on where `s` holds `<r`, `<!`, `<?` or `tD`, npos when
// none: where a row tag may start, or one of the stops of SheetWalker::SkipRow (`<!`,
// `<?`, `sheetData`, found by its `tD`). The byte pairs are looked for many places at a
// time where SSE2 or AVX2 is there, as single bytes of them are common in sheets.
std::size_t FindMarkBytewise(std::string_view s, std::size_t i) {
  for (; i + 1 < s.size(); ++i) {
    const char a = s[i], b = s[i + 1];
    if ((a == '<' && (b == 'r' || b == '!' || b == '?')) || (a == 't' && b == 'D')) return i;
  }
  return std::string_view::npos;
}

#if defined(__x86_64__)
// The marks among the 16 places from `p` on, one bit each.
unsigned MarksSse2(const char* p) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i after = _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('r')),
                                     _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('!')),
                                                  _mm_cmpeq_epi8(next, _mm_set1_epi8('?'))));
  const __m128i tag = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('<')), after);
  const __m128i word = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('t')),
                                     _mm_cmpeq_epi8(next, _mm_set1_epi8('D')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(tag, word)));
}

std::size_t FindMarkSse2(std::string_view s, std::size_t i) {
  for (; i + 17 <= s.size(); i += 16)
    if (const unsigned mask = MarksSse2(s.data() + i); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  return FindMarkBytewise(s, i);
}

// The same for 32 places.
__attribute__((target("avx2"))) std::uint32_t MarksAvx2(const char* p) {
  const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i after =
      _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('r')),
                      _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('!')),
                                      _mm256_cmpeq_epi8(next, _mm256_set1_epi8('?'))));
  const __m256i tag = _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8('<')), after);
  const __m256i word = _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8('t')),
                                        _mm256_cmpeq_epi8(next, _mm256_set1_epi8('D')));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(tag, word)));
}

// Two blocks a step, as most steps find nothing.
__attribute__((target("avx2"))) std::size_t FindMarkAvx2(std::string_view s, std::size_t i) {
  for (; i + 65 <= s.size(); i += 64) {
    const std::uint64_t marks =
        MarksAvx2(s.data() + i) | static_cast<std::uint64_t>(MarksAvx2(s.data() + i + 32)) << 32;
    if (marks != 0) return i + static_cast<std::size_t>(__builtin_ctzll(marks));
  }
  return FindMarkSse2(s, i);
}

bool Avx2Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }();
  return available;
}
#endif

std::size_t FindMark(std::string_view s, std::size_t from) {
#if defined(__x86_64__)
  return Avx2Available() ? FindMarkAvx2(s, from) : FindMarkSse2(s, from);
#else
  return FindMarkBytewise(s, from);
#endif
}

// The row tag's `r` as FindAttribute gives it: at once when it comes first, as producers
// write it.
std::optional<std::string_view> RowNumber(const XmlToken& tag) {
  constexpr std::string_view kFirst = "<row r=\"";
  if (tag.bytes.starts_with(kFirst)) {
    const std::size_t close = tag.bytes.find('"', kFirst.size());
    if (close != std::string_view::npos)
      return tag.bytes.substr(kFirst.size(), close - kFirst.size());
  }
  return FindAttribute(tag, "r");
}

}  // namespace

ResumePointFinder::ResumePointFinder(const BlockRecorder& blocks, std::uint64_t sheetSize,
                                     std::uint64_t spacing)
    : blocks_(blocks), spacing_(std::max(spacing, sheetSize / kMostResumePoints + 1)) {
  nextPointAt_ = spacing_;
  // A sheet smaller than the spacing has no point (its size is checked as it inflates).
  if (sheetSize <= spacing_) stage_ = Stage::Done;
}

void ResumePointFinder::Feed(std::string_view chunk) {
  if (stage_ == Stage::Done) return;
  buffer_.append(chunk);
  TakeBlockStarts();
  if (stage_ == Stage::Head) ReadHead(chunk);
  if (stage_ == Stage::Rows) ReadRows();
  Drop();
}

void ResumePointFinder::TakeBlockStarts() {
  const std::vector<BlockStart>& starts = blocks_.StartsSoFar();
  const std::uint64_t fed = bufferFrom_ + buffer_.size();
  for (; startsSeen_ < starts.size(); ++startsSeen_) {
    const BlockStart& b = starts[startsSeen_];
    if (wanted_ || found_.points.size() >= kMostResumePoints || b.offset < nextPointAt_ ||
        b.offset > fed || b.offset < bufferFrom_ + kDeflateWindow)
      continue;
    ResumePoint point;
    point.block = startsSeen_;
    point.blockOffset = b.offset;
    point.window = buffer_.substr(static_cast<std::size_t>(b.offset - kDeflateWindow - bufferFrom_),
                                  kDeflateWindow);
    wanted_ = std::move(point);
  }
}

void ResumePointFinder::ReadHead(std::string_view chunk) {
  // The head is read token by token as the splice reads it, for the `<dimension>` tags
  // it may rewrite and the start of sheetData.
  head_.Append(chunk);
  XmlToken t;
  while (true) {
    const XmlTokenizer::Status st = head_.Next(t);
    if (st == XmlTokenizer::Status::NeedMore) {
      if (bufferFrom_ + buffer_.size() - headSize_ > kLongestHead) Stop();
      return;
    }
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return Stop();
    const int depth = walker_.Depth();
    const SheetPlace place = walker_.Step(t);
    headSize_ += t.bytes.size();
    if (place == SheetPlace::BeforeSheetData && depth == 1 && t.IsOpen() &&
        t.LocalName() == "dimension")
      found_.dimensionTags.emplace_back(t.bytes);
    if (place == SheetPlace::SheetDataStart) {
      // Rows are looked for as `<row`: a prefixed sheetData (and its rows) is not.
      if (t.kind != XmlToken::Kind::StartTag || !t.Prefix().empty()) return Stop();
      stage_ = Stage::Rows;
      scanned_ = headSize_;
      head_ = XmlTokenizer();
      return;
    }
  }
}

void ResumePointFinder::ReadRows() {
  const std::string_view s = buffer_;
  std::size_t i = static_cast<std::size_t>(scanned_ - bufferFrom_);
  while (stage_ == Stage::Rows) {
    std::size_t row = std::string_view::npos;
    if (gap_ == Gap::Blank) {
      while (i < s.size() && IsXmlSpace(s[i])) ++i;
      if (s.size() - i < 5) break;
      if (!RowTagAt(s, i)) return Stop();
      row = i;
    } else {
      // Up to the next `<row`. The splice walks a row tag by tag when a comment, CDATA,
      // processing instruction or the text `sheetData` lies in it (SheetWalker::SkipRow):
      // the scan stops there.
      const std::size_t at = FindMark(s, i);
      if (at == std::string_view::npos || at + 5 > s.size()) {
        if (bufferFrom_ + s.size() - rowStart_ > kLongestRow) return Stop();
        i = at == std::string_view::npos ? std::max(i, s.size() - std::min(s.size(), kLookBack))
                                         : at;
        break;
      }
      if (s[at] == '<' && s[at + 1] == 'r') {
        if (!RowTagAt(s, at)) {
          i = at + 1;  // another tag, `<r>` say
          continue;
        }
        row = at;
      } else if (s[at] == '<' || (at >= 4 && s.compare(at - 4, 9, "sheetData") == 0)) {
        return Stop();
      } else {
        i = at + 1;
        continue;
      }
    }
    std::size_t end = 0;
    if (!TakeRowTag(row, &end)) {
      i = row;
      break;
    }
    i = end;
  }
  if (stage_ == Stage::Rows) scanned_ = bufferFrom_ + i;
}

bool ResumePointFinder::TakeRowTag(std::size_t at, std::size_t* end) {
  const std::string_view s = buffer_;
  // Its end past quoted values, as XmlTokenizer finds it.
  std::size_t gt = at + 4;
  for (; gt < s.size() && s[gt] != '>'; ++gt) {
    if (s[gt] != '"' && s[gt] != '\'') continue;
    gt = s.find(s[gt], gt + 1);
    if (gt == std::string_view::npos) break;
  }
  if (gt >= s.size()) gt = std::string_view::npos;
  if (gt == std::string_view::npos) {
    if (s.size() - at > kLongestTag) Stop();
    return false;
  }
  const bool empty = s[gt - 1] == '/';
  const XmlToken tag{empty ? XmlToken::Kind::EmptyTag : XmlToken::Kind::StartTag,
                     s.substr(at, gt + 1 - at), s.substr(at + 1, 3)};
  // Numbered as the splice numbers it; rows out of order stop the splice, and the scan.
  if (!pos_.EnterRowAt(RowNumber(tag))) {
    Stop();
    return false;
  }
  const std::uint64_t offset = bufferFrom_ + at;
  if (wanted_ && offset >= wanted_->blockOffset) {
    // A row far after the block start would have the splice pass much before it: that
    // start is left, and one a spacing on tried.
    const std::uint64_t blockOffset = wanted_->blockOffset;
    if (offset - blockOffset <= kLongestRow) {
      wanted_->rowOffset = offset;
      wanted_->row = static_cast<std::uint32_t>(pos_.row);
      found_.points.push_back(std::move(*wanted_));
    }
    nextPointAt_ = blockOffset + spacing_;
    wanted_.reset();
  }
  gap_ = empty ? Gap::Blank : Gap::RowContent;
  rowStart_ = offset;
  *end = gt + 1;
  return true;
}

void ResumePointFinder::Stop() {
  stage_ = Stage::Done;
  wanted_.reset();
  buffer_ = std::string();
  head_ = XmlTokenizer();
}

void ResumePointFinder::Drop() {
  if (stage_ == Stage::Done) return;
  // Kept: the last window (for a block start at the next chunk's start) and what the
  // scan still looks at.
  const std::uint64_t fed = bufferFrom_ + buffer_.size();
  const std::uint64_t needed = stage_ == Stage::Rows
                                   ? scanned_ - std::min<std::uint64_t>(scanned_, 2 * kLookBack)
                                   : headSize_;
  const std::uint64_t keep = std::min(fed - std::min(fed, kDeflateWindow), needed);
  if (keep < bufferFrom_ + kDropStep) return;
  buffer_.erase(0, static_cast<std::size_t>(keep - bufferFrom_));
  bufferFrom_ = keep;
}

SheetResume ResumePointFinder::Finish(const BlockIndex& blocks) {
  SheetResume resume;
  resume.dimensionTags = std::move(found_.dimensionTags);
  for (ResumePoint& p : found_.points) {
    if (p.block < blocks.blocks.size() && blocks.blocks[p.block].offset == p.blockOffset &&
        p.rowOffset >= p.blockOffset && p.window.size() == kDeflateWindow)
      resume.points.push_back(std::move(p));
  }
  return resume;
}

std::optional<SpliceStart> PickResumePoint(const SheetResume& resume, const BlockIndex& blocks,
                                           const std::vector<CellEdit>& edits) {
  if (edits.empty() || resume.points.empty()) return std::nullopt;
  // A widened `<dimension>` puts the first change at the sheet's start.
  for (const std::string& tag : resume.dimensionTags)
    if (SpliceWidensDimension(tag, edits)) return std::nullopt;
  std::uint32_t first = UINT32_MAX;
  for (const CellEdit& e : edits) first = std::min(first, e.cell.row);
  const ResumePoint* chosen = nullptr;
  for (const ResumePoint& p : resume.points) {
    if (p.row >= first) break;
    chosen = &p;
  }
  if (!chosen || chosen->block >= blocks.blocks.size() ||
      blocks.blocks[chosen->block].offset != chosen->blockOffset)
    return std::nullopt;
  return SpliceStart{InflateStart{blocks.blocks[chosen->block], chosen->window}, chosen->rowOffset,
                     chosen->row};
}

}  // namespace tessaly::workbook::xlsx
