#pragma once
// The strict check of a sheet part just written, made as the part streams to the package
// so that a large sheet is not read twice.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xlsx {

// Checks a sheet part as it streams past: well-formed XML without a DTD, one root,
// rows in increasing order, cells in increasing column order inside their row. In the
// rows the splice wrote (`writtenRows`, 0-based) every cell's `r` names its row; the
// other rows are the part read, passed through, where a producer may have given a cell
// the reference of another row.
class SheetChecker {
 public:
  // How the part is read: its common tokens straight from the bytes, or every token
  // through the tokenizer (the plain reading the fast one is held to in the tests).
  enum class Reading { Fast, TokenByToken };
  explicit SheetChecker(std::vector<std::uint32_t> writtenRows, Reading reading = Reading::Fast);
  ~SheetChecker();
  bool Feed(std::string_view bytes);
  bool Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessaly::workbook::xlsx
