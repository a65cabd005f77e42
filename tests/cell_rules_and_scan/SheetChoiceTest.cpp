// The --sheet texts and the sheets of a workbook each takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/SheetChoice.h"

namespace tessaly::batch {
namespace {

using workbook::SheetInfo;
using workbook::SheetKind;

// Names of the chosen sheets with their tab positions, "2:Data".
std::vector<std::string> Chosen(const std::string& text, const std::vector<SheetInfo>& sheets) {
  const auto choice = ParseSheetChoice(text);
  if (!choice) return {"refused"};
  std::vector<std::string> names;
  for (const ChosenSheet& sheet : ChooseSheets(*choice, sheets))
    names.push_back(std::to_string(sheet.index) + ":" + sheet.name);
  return names;
}

TEST(SheetChoice, TakesPositionsNamesAndEveryWorksheet) {
  const std::vector<SheetInfo> book = {
      {"图表", SheetKind::Chart},   {"Data", SheetKind::Worksheet},
      {"Macro1", SheetKind::Macro}, {"Dialog1", SheetKind::Dialog},
      {"#2", SheetKind::Worksheet}, {"data", SheetKind::Worksheet}};
  using Names = std::vector<std::string>;
  const struct {
    std::string text;
    Names chosen;
  } cases[] = {
      {"#1", {"1:图表"}},  // the first whatever its kind, as the window treats it
      {"#2", {"2:Data"}},
      {"#6", {"6:data"}},
      {"#7", {}},
      {"#02", {"2:Data"}},
      {"Data", {"2:Data"}},  // exact: not "data"
      {"data", {"6:data"}},
      {"图表", {"1:图表"}},
      {"Missing", {}},
      {"#x", {}},  // a name, which the workbook lacks
      {"*", {"2:Data", "5:#2", "6:data"}},
      {"#0", {"refused"}},
      {"", {"refused"}},
      {"#99999999999", {"refused"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Chosen(c.text, book), c.chosen) << c.text;
}

TEST(SheetChoice, TheFirstSheetOfAWorkbookThatListsNone) {
  EXPECT_EQ(Chosen("#1", {}), std::vector<std::string>{"1:"});
  EXPECT_EQ(Chosen("*", {}), std::vector<std::string>{});
  EXPECT_EQ(Chosen("#2", {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessaly::batch
