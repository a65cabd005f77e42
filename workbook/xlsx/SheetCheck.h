#pragma once
// The strict check of a sheet part just written, made as the part streams to the package
// so that a large sheet is not read twice.

#include <memory>
#include <string_view>

namespace tessaly::workbook::xlsx {

// Checks a sheet part as it streams past: well-formed XML without a DTD, one root,
// rows in increasing order, cells in increasing column order inside their row.
class SheetChecker {
 public:
  SheetChecker();
  ~SheetChecker();
  bool Feed(std::string_view bytes);
  bool Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessaly::workbook::xlsx
