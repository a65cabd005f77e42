#pragma once
// Looking into a sheet part and the shared-string part as streams: a scan stops at the
// cell (or string) it needs, so memory does not grow with the part.

#include <optional>
#include <string>
#include <string_view>

#include "workbook/core/CellAddress.h"
#include "workbook/xlsx/XmlTokenizer.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// The tokens of one package entry, inflated as they are needed.
class EntryTokens {
 public:
  // From `from` on when given (ZipEntryReader).
  EntryTokens(const ZipArchive& archive, const ZipEntry& entry, const InflateStart* from = nullptr)
      : reader_(archive, entry, from) {}
  // Token; End once the whole entry was read and passed its size and CRC checks; Error.
  XmlTokenizer::Status Next(XmlToken& token);
  // XmlTokenizer::SkipToElement over the entry, reading on as it needs; a read error
  // refuses (and the next token is the error).
  XmlTokenizer::Skip SkipToElement(std::string_view qname,
                                   std::initializer_list<std::string_view> stops,
                                   std::string_view* skipped);
  // The next `n` bytes as they are, before any token is taken: for a walk that starts
  // inside a tag's content and passes the bytes up to its first token through. Valid
  // until the next call; false when the entry cannot give them.
  bool Raw(std::size_t n, std::string_view* bytes);

 private:
  // Gives the tokenizer the entry's next chunk, or tells it the entry ended; false on a
  // read error.
  bool ReadOn();

  ZipEntryReader reader_;
  XmlTokenizer tokenizer_;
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
