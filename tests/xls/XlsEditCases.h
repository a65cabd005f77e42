#pragma once
// The edit matrix: producers x kinds of target cell x kinds of written text.

#include <string>
#include <vector>

namespace tessaly::workbook::xls::test {

// A formula cell that depends on the edited cell, with the value it gives afterwards.
struct Dependent {
  int sheet;  // 0-based
  int row, column;
  std::string value;
};

struct EditCase {
  std::string fixture;
  std::string cell;
  std::string what;   // the kind of target cell
  std::string text;
  std::string textKind;
  std::vector<Dependent> dependents;
  std::string Name() const { return fixture + " " + cell + " (" + what + ") <- " + textKind; }
  std::string OutputName() const;
};

std::vector<EditCase> EditMatrix();

}  // namespace tessaly::workbook::xls::test
