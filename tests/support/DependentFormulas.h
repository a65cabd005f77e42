#pragma once
// The formulas of the dependents fixtures (gn_dependents.xls, dependents.xlsx) and the
// values they give once A2 of the first sheet holds a text: B2 =A2&"!", C2 =A2*2, and A1
// of the second sheet =First!A2&"?".

#include <string>
#include <vector>

namespace tessaly::testing {

struct Dependent {
  int sheet;        // 0-based
  int row, column;  // 0-based
  std::string value;
};

// `doubled` is what A2*2 shows: the number twice, "0" for an empty cell, "#VALUE!" for text.
std::vector<Dependent> DependentsOfA2(const std::string& text, const std::string& doubled);

// The items as an oracle manifest column: "sheet,row,column,value;" each.
std::string DependentsColumn(const std::vector<Dependent>& dependents);

}  // namespace tessaly::testing
