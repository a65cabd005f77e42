#pragma once
// Looking into a sheet part and the shared-string part as streams: a scan stops at the
// cell (or string) it needs, so memory does not grow with the part.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/xlsx/XmlTokenizer.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// The tokens of one package entry, inflated as they are needed.
class EntryTokens {
 public:
  // Sees each piece of the entry's content as it is read; false stops the reading there
  // (a check of the content failed).
  using Watch = std::function<bool(std::string_view chunk)>;
  // From `from` on when given (ZipEntryReader).
  EntryTokens(const ZipArchive& archive, const ZipEntry& entry, const InflateStart* from = nullptr)
      : reader_(archive, entry, from), appended_(from ? from->block.offset : 0) {}
  // The same for a pass that also checks the entry: `watch` sees every piece read, also
  // those Drain reads, and the deflate blocks go to `recorder` when one is given.
  EntryTokens(const ZipArchive& archive, const ZipEntry& entry, Watch watch,
              BlockRecorder* recorder);
  // Token; End once the whole entry was read and passed its size and CRC checks; Error.
  XmlTokenizer::Status Next(XmlToken& token);
  // XmlTokenizer::SkipToElement over the entry, reading on as it needs; a read error
  // refuses (and the next token is the error).
  XmlTokenizer::Skip SkipToElement(std::string_view qname,
                                   std::initializer_list<std::string_view> stops,
                                   std::string_view* skipped);
  // Where SkipToElement would pass to (the offset in the entry's content of the
  // element's `<`), reading on as it needs but passing over nothing; nullopt when it
  // would refuse or the entry cannot be read.
  std::optional<std::uint64_t> FindElement(std::string_view qname,
                                           std::initializer_list<std::string_view> stops);
  // The offset in the entry's content of the next byte not tokenized.
  std::uint64_t Offset() const { return appended_ - tokenizer_.Unread().size(); }
  // Reads the rest of the entry (for the watch only, no tokens); true once it was read
  // whole and passed its size and CRC checks.
  bool Drain();
  // Why the entry could not be read, when it could not (not a stop of the watch).
  std::optional<Error> ReadFailure() const;
  // Whether a token or a skip came within one read's piece of the tokenizer's limit: there
  // the tokens may depend on where the pieces of content end (a read that records deflate
  // blocks ends its pieces at block ends too), so another read may see other tokens.
  bool NearLimits() const { return nearLimits_; }
  // The next `n` bytes as they are, before any token is taken: for a walk that starts
  // inside a tag's content and passes the bytes up to its first token through. Valid
  // until the next call; false when the entry cannot give them.
  bool Raw(std::size_t n, std::string_view* bytes);

 private:
  // Gives the tokenizer the entry's next chunk, or tells it the entry ended; false on a
  // read error or a stop of the watch.
  bool ReadOn();
  void NoteSize(std::size_t size);
  void NoteSkip(XmlTokenizer::Skip skip, std::size_t passed, std::string_view qname);

  ZipEntryReader reader_;
  XmlTokenizer tokenizer_;
  Watch watch_;
  bool watchStopped_ = false;
  bool readFailed_ = false;
  std::uint64_t appended_ = 0;
  bool nearLimits_ = false;
};

// Where a scan stands in `<sheetData>`: rows and cells without `r` follow the one
// before. Each step fails when the position does not increase (or names another row).
struct SheetPosition {
  std::int64_t row = -1;
  std::int64_t column = -1;
  bool EnterRow(const XmlToken& rowTag);
  bool EnterCell(const XmlToken& cellTag);
  // The same given the tag's raw `r` value.
  bool EnterRowAt(std::optional<std::string_view> r);
  bool EnterCellAt(std::optional<std::string_view> r);
  // A cell whose `r` may name another row than the one it is in (LibreOffice and
  // gnumeric place it by its `r`); its column must still increase.
  bool EnterCellOfAnyRowAt(std::optional<std::string_view> r);
  // The same given the cell `r` names; `anyRow` as EnterCellOfAnyRowAt.
  bool EnterCellRef(CellRef ref, bool anyRow);

 private:
  bool EnterColumn(std::int64_t next);
};

// A decimal attribute value such as `s="12"`.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text);

// A cell as the sheet holds it, found by a scan to its position.
struct CellProbe {
  bool exists = false;
  int style = -1;          // the cell's own `s`; for a missing cell the row's or column's
  std::string type;        // `t`
  std::string value;       // `<v>`, references decoded
  std::string inlineText;  // `<is>`, runs joined
  bool hasFormula = false;
  std::string_view blockedBy;  // why the cell cannot be written; empty when it can
  std::string element;         // the `<c>` element's bytes as stored; empty when missing
};

// Scans the sheet to `cell`; nullopt when the sheet cannot be read that far.
std::optional<CellProbe> ProbeCell(const ZipArchive& archive, const ZipEntry& sheet, CellRef cell);

// One walk over a sheet's tokens to several cells (sorted by position, each once): for
// each cell from the first on, what ProbeCell gives for it, as far as the walk is sure
// of that. Where it is not (the walk failed, a later cell's own scan could have passed
// over the rows in hand otherwise, or the tokens came near the tokenizer's limits) it
// ends, and the cells from there on get nothing.
std::vector<std::optional<CellProbe>> ProbeCells(EntryTokens& tokens,
                                                 const std::vector<CellRef>& cells);

// What a `<c>` element given as its bytes holds, read as a scan reads the cell; nullopt
// when it is not one well-formed `c` element whose `r`, if it has one, is `cell`.
std::optional<CellProbe> ParseCellElement(std::string_view element, CellRef cell);

// The text of a string item (`<si>` or `<is>`) given as its element's bytes: `<t>` of the
// item and of its runs joined, phonetic runs left out, escapes decoded.
std::optional<std::string> StringItemText(std::string_view element);

// The shared string at `index`; nullopt when the part ends before it or is malformed.
std::optional<std::string> ReadSharedString(const ZipArchive& archive, const ZipEntry& part,
                                            std::size_t index);

// "A1:C3" or "A1" as its corners.
std::optional<std::pair<CellRef, CellRef>> ParseRange(std::string_view ref);

}  // namespace tessaly::workbook::xlsx
