#pragma once
// How a cell's stored value turns into the text the batch sees, and how an entered
// text is typed when it is stored (the same rules for both engines).

#include <string>
#include <string_view>

namespace tessaly::workbook {

// What a cell holds, as an engine finds it in the file.
struct CellValue {
  enum class Kind { Empty, Text, Number, Boolean, Error };
  Kind kind = Kind::Empty;
  std::string text;   // Text: the string (UTF-8); Error: its text such as "#N/A"
  double number = 0;  // Number (also a date serial)
  bool boolean = false;
};

// Up to 15 significant digits, no trailing zeros, '.' as decimal point, exponent form
// ("1E+16", "1E-05") where the plain form would need more digits.
std::string NumberToText(double value);

// "yyyy/m/d", with " h:mm:ss" when there is a time part; 1900 system (serial 60 is the
// non-existent 29 Feb 1900) or 1904 system. Serials outside Excel's range give the number text.
std::string DateSerialToText(double serial, bool date1904);

// The cell's value as text: text as stored, numbers by NumberToText (or as a date when
// the cell's format is a date), "True"/"False", errors as their text, empty as "".
std::string CellValueToText(const CellValue& value, bool dateFormatted, bool date1904);

// Built-in number format ids that show dates or times: 14-22, 45-47, and the
// East-Asian 27-36 and 50-58.
bool IsBuiltinDateFormat(int formatId);
// A custom format code is a date when its first section, outside quotes, `\` escapes
// and [...] (except [h], [m], [s]), holds y, m, d, h or s.
bool IsDateFormatCode(std::string_view code);
// The Text format ("@" in its first section): entries are never typed as numbers.
bool IsTextFormatCode(std::string_view code);

// How an entered text is stored.
struct EnteredValue {
  enum class Kind { Empty, Number, Text };
  Kind kind = Kind::Empty;
  double number = 0;  // Number (a date is stored as its serial)
  std::string text;   // Text
};

// The typing rule: the empty text is a blank cell; unless the cell's format is Text, a
// text that reads back exactly as a number (NumberToText) is that number, and in a
// date-formatted cell a text that reads back exactly as a date (DateSerialToText) is
// that date; everything else ("007", "1.50", "=A1") is text.
struct EntryFormat {
  bool date = false;      // the cell's number format shows a date
  bool text = false;      // the cell's number format is Text
  bool date1904 = false;  // the workbook counts dates from 1904
};
EnteredValue TypeEnteredText(std::string_view text, EntryFormat format);

}  // namespace tessaly::workbook
