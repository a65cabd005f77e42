/*
 * Reads a sheet choice from text and applies it to a workbook's sheet list, where an empty result
 * means no sheet fits. Positions count from 1 and list indexes from 0: ChooseSheets subtracts one,
 * Chosen adds it back.
 */
#include "batch/SheetChoice.h"

#include <charconv>

namespace tessaly::batch {
namespace {

ChosenSheet Chosen(const std::vector<workbook::SheetInfo>& sheets, std::size_t index) {
  // The index may lie past the end when the list is empty; the name is then empty.
  return ChosenSheet{static_cast<int>(index) + 1, index < sheets.size() ? sheets[index].name : ""};
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<SheetChoice> ParseSheetChoice(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text == "*") return SheetChoice{SheetChoice::Kind::EveryWorksheet, 0, {}};
  const std::string_view digits = text.substr(1);
  // "#3" is a position, while "#" alone and "#2a" are sheet names.
  if (text.front() != '#' || !IsDigits(digits)) {
    return SheetChoice{SheetChoice::Kind::Name, 0, std::string(text)};
  }
  int position = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
  // Refuses "#0" and numbers too large for an int.
  if (error != std::errc() || end != digits.data() + digits.size() || position < 1)
    return std::nullopt;
  return SheetChoice{SheetChoice::Kind::Position, position, {}};
}

std::vector<ChosenSheet> ChooseSheets(const SheetChoice& choice,
                                      const std::vector<workbook::SheetInfo>& sheets) {
  std::vector<ChosenSheet> chosen;
  switch (choice.kind) {
    case SheetChoice::Kind::Position: {
      const auto index = static_cast<std::size_t>(choice.position - 1);
      // Position 1 passes even with an empty list; "#4" of three sheets gives nothing.
      if (index < sheets.size() || choice.position == 1) chosen.push_back(Chosen(sheets, index));
      break;
    }
    case SheetChoice::Kind::Name:
      for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].name == choice.name) {
          chosen.push_back(Chosen(sheets, i));
          // Only the first sheet of that name is taken.
          break;
        }
      }
      break;
    case SheetChoice::Kind::EveryWorksheet:
      for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].kind == workbook::SheetKind::Worksheet) chosen.push_back(Chosen(sheets, i));
      }
      break;
  }
  return chosen;
}

}  // namespace tessaly::batch
