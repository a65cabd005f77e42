#pragma once
// The edit matrix: producers x kinds of target cell x kinds of written text.

#include <string>
#include <vector>

#include "tests/support/DependentFormulas.h"

namespace tessaly::workbook::xls::test {

struct EditCase {
  std::string fixture;
  std::string cell;
  std::string what;  // the kind of target cell
  std::string text;
  std::string textKind;
  std::vector<testing::Dependent> dependents;  // formulas that show the edit
  std::string Name() const { return fixture + " " + cell + " (" + what + ") <- " + textKind; }
  std::string OutputName() const;
};

std::vector<EditCase> EditMatrix();

}  // namespace tessaly::workbook::xls::test
