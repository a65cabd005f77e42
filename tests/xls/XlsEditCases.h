#pragma once
// The edit matrix: producers x kinds of target cell x kinds of written text.

#include <string>
#include <vector>

namespace tessaly::workbook::xls::test {

struct EditCase {
  std::string fixture;
  std::string cell;
  std::string what;   // the kind of target cell
  std::string text;
  std::string textKind;
  std::string Name() const { return fixture + " " + cell + " (" + what + ") <- " + textKind; }
  std::string OutputName() const;
};

std::vector<EditCase> EditMatrix();

}  // namespace tessaly::workbook::xls::test
