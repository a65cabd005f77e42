#pragma once
// A cell element of the form sheets mostly hold, read straight from its bytes: a whole
// sheet's check meets a million of them, and reading each tag's attributes one by one
// costs several times more than this one pass.

#include <cstddef>
#include <string_view>

#include "workbook/core/CellAddress.h"

namespace tessaly::workbook::xlsx {

// A `<c>` tag whose attributes are only `r`, `s` and `t`, each once, written `name="value"`
// apart by white space, with values free of `<`, `>` and `&`, and `r` (when there)
// written as sheets write it: one to three capital letters and a row without leading zero,
// inside the grid. The element is whole when the tag is an empty one, or it is followed by
// `</c>`, `<v>text</v></c>` or `<is><t>text</t></is></c>` with text whose references are
// well formed.
//
// Plain fields, no optionals: a scan builds one per cell, and a result put together from
// nested optionals is copied out through the stack at a cost that shows.
struct CommonCell {
  std::size_t tagEnd = 0;   // one past the tag's `>`; 0 when the tag is not of the form
  std::size_t end = 0;      // one past the element's end, or 0 when only its tag is read
  bool hasRef = false;      // whether it has an `r`
  CellRef ref;              // the cell `r` names
  std::string_view rawRef;  // `r` as written
};

// The cell element whose `<` is `s[at]`; `tagEnd` is 0 when its tag is not in the form
// above or not whole in `s`, `end` is 0 when the rest of the element is not in the form
// above or not whole in `s`.
CommonCell ReadCommonCell(std::string_view s, std::size_t at);

}  // namespace tessaly::workbook::xlsx
