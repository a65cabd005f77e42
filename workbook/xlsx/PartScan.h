#pragma once
// Looking for markup in a package part as it inflates, stopping at the first match, so
// that a large part is neither held nor parsed. The finders take the part in chunks,
// so a pass that reads the part for another reason can feed them too.

#include <optional>
#include <string>
#include <string_view>

#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// A formula (an `<f>` element, any prefix). Markup that merely looks like one (in a
// comment) counts too, which only asks for a recalculation that was not needed.
class FormulaTagFinder {
 public:
  void Feed(std::string_view chunk);
  bool Found() const { return found_; }

 private:
  std::string carry_;  // the end of the chunk before
  bool found_ = false;
};

// A text, wherever it lies across the chunks.
class TextFinder {
 public:
  explicit TextFinder(std::string needle) : needle_(std::move(needle)) {}
  void Feed(std::string_view chunk);
  bool Found() const { return found_; }

 private:
  std::string needle_;
  std::string window_;  // the end of the content so far, where a match may begin
  bool found_ = false;
};

// Whether a sheet part holds a formula; nullopt when the part cannot be read.
std::optional<bool> SheetHoldsFormula(const ZipArchive& archive, const ZipEntry& sheet);

// Whether the part's content holds `needle`; nullopt when the part cannot be read.
std::optional<bool> EntryContains(const ZipArchive& archive, const ZipEntry& entry,
                                  std::string_view needle);

}  // namespace tessaly::workbook::xlsx
