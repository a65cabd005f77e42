/*
 * Builds the expected values of the dependent cells and flattens them into one text.
 */
#include "tests/support/DependentFormulas.h"

namespace tessaly::testing {

std::vector<Dependent> DependentsOfA2(const std::string& text, const std::string& doubled) {
  return {{0, 1, 1, text + "!"}, {0, 1, 2, doubled}, {1, 0, 0, text + "?"}};
}

std::string DependentsColumn(const std::vector<Dependent>& dependents) {
  std::string column;
  // For example, sheet 0, row 1, column 1 with "x!" becomes "0,1,1,x!;".
  for (const Dependent& d : dependents)
    column += std::to_string(d.sheet) + "," + std::to_string(d.row) + "," +
              std::to_string(d.column) + "," + d.value + ";";
  return column;
}

}  // namespace tessaly::testing
