#pragma once
// Places inside a sheet's deflate stream where the splice of an edit may start instead of
// at the sheet's start, so that an edit far down a large sheet neither inflates nor walks
// the sheet above it. They are found while the open pass inflates the sheet anyway: at
// block starts some MiB apart, the 32 KiB before the block (what inflating from there
// needs besides the start itself) and the first row tag after it, with its number (where
// the splice's walk takes up).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xlsx/DeflateBlocks.h"
#include "workbook/xlsx/SheetSplice.h"
#include "workbook/xlsx/SheetWalker.h"
#include "workbook/xlsx/SheetXml.h"
#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {

struct ResumePoint {
  std::size_t block = 0;          // the block start's place in the sheet's BlockIndex
  std::uint64_t blockOffset = 0;  // its uncompressed offset, checked against the index
  std::string window;             // the 32 KiB of the sheet before it
  std::uint64_t rowOffset = 0;    // the first row tag starting at or after it
  std::uint32_t row = 0;          // that row's number, 0-based
};

struct SheetResume {
  std::vector<std::string> dimensionTags;  // the `<dimension>` tags before sheetData
  std::vector<ResumePoint> points;         // in stream order
};

// Points lie this much uncompressed data apart at least, and there are this many at most
// (the spacing grows with the sheet past that), so their windows stay a few MiB at worst.
inline constexpr std::uint64_t kResumeSpacing = 2u << 20;
inline constexpr std::size_t kMostResumePoints = 64;

// Fed a sheet's content chunk by chunk from its start, beside the inflate that records
// its blocks in `blocks` (which must outlive it).
//
// The row after a point is found the way the splice itself passes over rows without
// edits (SheetWalker::SkipRow): after a row's start tag, the next `<row` starts the next
// row, unless a comment, CDATA, processing instruction or the text `sheetData` lies
// between. A scan by bytes can tell row starts only where nothing may hide a `<row` that
// is no tag or make the splice walk tag by tag, so at the first of those, or anything
// else it does not follow (a prefixed sheetData, text or other tags between rows, rows
// out of order, a row too long to hold), it records no more points: an edit below that
// is spliced from the sheet's start.
class ResumePointFinder {
 public:
  ResumePointFinder(const BlockRecorder& blocks, std::uint64_t sheetSize,
                    std::uint64_t spacing = kResumeSpacing);
  void Feed(std::string_view chunk);
  // The points found whose block start is in `blocks`, the finished index.
  SheetResume Finish(const BlockIndex& blocks);

 private:
  enum class Stage { Head, Rows, Done };
  // What may stand before the next row tag: white space only (before the first row, and
  // after an empty row tag, where the splice goes on tag by tag), or a row's content.
  enum class Gap { Blank, RowContent };

  void TakeBlockStarts();
  void ReadHead(std::string_view chunk);
  void ReadRows();
  // The row tag at buffer_[at], whole in the buffer, as the splice takes it; false when
  // it cannot be told yet (more bytes needed) or the scan stops.
  bool TakeRowTag(std::size_t at, std::size_t* end);
  // No more points: the bytes from here on are not such as the scan can follow.
  void Stop();
  void Drop();

  const BlockRecorder& blocks_;
  std::uint64_t spacing_;
  Stage stage_ = Stage::Head;
  std::string buffer_;  // the content from bufferFrom_ on
  std::uint64_t bufferFrom_ = 0;
  std::uint64_t scanned_ = 0;  // where the scan of the rows goes on
  XmlTokenizer head_;
  SheetWalker walker_;
  std::uint64_t headSize_ = 0;  // the tokens of the head taken so far
  Gap gap_ = Gap::Blank;
  std::uint64_t rowStart_ = 0;  // of the row whose content is passed over
  SheetPosition pos_;
  std::size_t startsSeen_ = 0;
  std::uint64_t nextPointAt_ = 0;
  std::optional<ResumePoint> wanted_;  // a block start waiting for its row
  SheetResume found_;
};

// Where to splice `edits` from: the last point whose row lies before the first edited
// row, when the splice changes nothing before it (no `<dimension>` to widen); nothing
// for a splice from the sheet's start.
std::optional<SpliceStart> PickResumePoint(const SheetResume& resume, const BlockIndex& blocks,
                                           const std::vector<CellEdit>& edits);

}  // namespace tessaly::workbook::xlsx
