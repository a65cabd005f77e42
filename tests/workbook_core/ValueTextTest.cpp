/*
 * Pins down how cell values turn into text and how typed text turns back into values, in tables
 * whose rows stand alone. Numbers and date serials have their own conversions, and a cell's kind,
 * its date format and the workbook's date system decide which one its text follows. The format
 * tests settle which ids and codes count as date or text formats. Typed text goes the opposite way
 * and leans on the same conversions: it becomes a number only if that number would be shown as
 * exactly the text typed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "workbook/core/ValueText.h"

namespace tessaly::workbook {
namespace {

// Rounding to fifteen digits hides binary noise: 0.1 + 0.2 is stored as 0.30000000000000004 and
// shows as "0.3". Plain notation holds up to fifteen integer digits and down to 0.0001; 1e15 and
// 1e-5 lie just outside and take an exponent of at least two digits. Negative zero loses its sign,
// and values that are not finite become "#NUM!".
TEST(NumberToText, FifteenSignificantDigitsLikeTheAutomationConversion) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {-42, "-42"},
      {0.5, "0.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-1.0 / 3, "-0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E+15"},
      {1e16, "1E+16"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {9999999999999999.0, "1E+16"},  // rounds up to 16 digits: exponent form
      {1.5e300, "1.5E+300"},
      {0.0001, "0.0001"},
      {0.000123456, "0.000123456"},
      {1e-5, "1E-05"},
      {-1.25e-7, "-1.25E-07"},
      {1e-300, "1E-300"},
      {12.5, "12.5"},
      {1234.5678, "1234.5678"},
      {45000.25, "45000.25"},
      {std::numeric_limits<double>::quiet_NaN(), "#NUM!"},
      {std::numeric_limits<double>::infinity(), "#NUM!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberToText(c.value), c.text) << c.value;
  }
}

// Serial 1 is the first day of the 1900 system and serial 0 that of the 1904 system, so one date
// differs by 1462 between them: 45296 and 43834 are both 2024/1/5. Seconds are rounded before the
// day is split off: 86399.6 seconds become 86400, which carries into 2024/1/6 at midnight, and
// midnight shows no time. Under the 1900 system a serial below 1 is a time alone. Serials outside
// the supported days fall back to plain number text.
TEST(DateSerialToText, BothDateSystems) {
  const struct {
    double serial;
    bool date1904;
    const char* text;
  } cases[] = {
      {1, false, "1900/1/1"},
      {59, false, "1900/2/28"},
      {60, false, "1900/2/29"},  // the day the 1900 system counts but never was
      {61, false, "1900/3/1"},
      {45296, false, "2024/1/5"},
      {45296 + (8 * 3600 + 5 * 60) / 86400.0, false, "2024/1/5 8:05:00"},
      {45296.5, false, "2024/1/5 12:00:00"},
      {45296 + 86399 / 86400.0, false, "2024/1/5 23:59:59"},
      {45296 + 86399.6 / 86400.0, false, "2024/1/6"},  // rounded to whole seconds
      {45296 + 0.4 / 86400.0, false, "2024/1/5"},
      {45296 + 0.6 / 86400.0, false, "2024/1/5 0:00:01"},
      {0.25, false, "6:00:00"},  // a time of day alone
      {0, false, "0:00:00"},
      {2958465, false, "9999/12/31"},
      {2958466, false, "2958466"},
      {-1, false, "-1"},
      {0, true, "1904/1/1"},
      {0.5, true, "1904/1/1 12:00:00"},
      {59, true, "1904/2/29"},
      {43834, true, "2024/1/5"},
      {2957003, true, "9999/12/31"},
      {2957004, true, "2957004"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateSerialToText(c.serial, c.date1904), c.text)
        << c.serial << (c.date1904 ? " (1904)" : " (1900)");
  }
}

// The braces hold kind, text, number and boolean; the two arguments after them say whether the
// cell has a date format and whether the workbook counts from 1904.
TEST(CellValueToText, EachKind) {
  using K = CellValue::Kind;
  // The date flag matters only to numbers: the text "007" passes through unchanged with it set,
  // while 45296 turns from a plain number into a date.
  EXPECT_EQ(CellValueToText({K::Empty, {}, 0, false}, false, false), "");
  EXPECT_EQ(CellValueToText({K::Text, "007", 0, false}, true, false), "007");
  EXPECT_EQ(CellValueToText({K::Number, {}, 45296, false}, false, false), "45296");
  EXPECT_EQ(CellValueToText({K::Number, {}, 45296, false}, true, false), "2024/1/5");
  EXPECT_EQ(CellValueToText({K::Number, {}, 43834, false}, true, true), "2024/1/5");
  EXPECT_EQ(CellValueToText({K::Boolean, {}, 0, true}, false, false), "True");
  EXPECT_EQ(CellValueToText({K::Boolean, {}, 0, false}, false, false), "False");
  EXPECT_EQ(CellValueToText({K::Error, "#N/A", 0, false}, false, false), "#N/A");
}

// Walking through 0 to 199 covers both edges of each range and the gaps between them, such as 23
// to 26 and 48 to 49, as well as ids past the last range.
TEST(DateFormats, BuiltinIds) {
  for (int id = 0; id < 200; ++id) {
    const bool date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
                      (id >= 50 && id <= 58);
    EXPECT_EQ(IsBuiltinDateFormat(id), date) << id;
  }
}

// Letters count only where they act as format codes. Brackets need a closer look: [h], [mm] and
// [ss] are elapsed times and make a date format, while [Red] and [$USD] contain a d or an s and do
// not. An unclosed quote or bracket gives neither kind. Just the first section decides, so the @
// in "0;0;0;@" does not make a text format.
TEST(DateFormats, CustomCodes) {
  const struct {
    const char* code;
    bool date;
    bool text;
  } cases[] = {
      {"yyyy/m/d", true, false},
      {"YYYY-MM-DD", true, false},
      {"d-mmm-yy", true, false},
      {"h:mm AM/PM", true, false},
      {"mm:ss.0", true, false},
      {"[h]:mm:ss", true, false},
      {"[mm]:ss", true, false},
      {"[ss]", true, false},
      {"[$-409]mmmm d, yyyy;@", true, false},
      {"[Red]yyyy/m/d", true, false},
      {"yyyy\"年\"m\"月\"d\"日\"", true, false},
      {"General", false, false},
      {"0.00", false, false},
      {"#,##0.00_);[Red](#,##0.00)", false, false},
      {"0.00E+00", false, false},
      {"[Red]0.00", false, false},
      {"[Color10]0", false, false},
      {"[>100]0;0.0", false, false},
      {"0.00\" days\"", false, false},  // quoted letters are literal text
      {"0\\d", false, false},           // an escaped letter too
      {"0_s", false, false},            // width of an 's', not seconds
      {"0*y", false, false},            // fill with 'y'
      {"[$USD]0.00", false, false},
      {"0;yyyy", false, false},  // only the first section counts
      {"\"unterminated", false, false},
      {"[h", false, false},
      {"", false, false},
      {"@", false, true},
      {"\"Note: \"@", false, true},
      {"\"@\"0", false, false},
      {"0;0;0;@", false, false},
      {"\\@0", false, false},
  };
  for (const auto& c : cases) {
    // Both questions are put to each code, so a code accepted as one kind is also shown not to
    // pass as the other.
    EXPECT_EQ(IsDateFormatCode(c.code), c.date) << c.code;
    EXPECT_EQ(IsTextFormatCode(c.code), c.text) << c.code;
  }
}

struct TypingCase {
  std::string text;
  bool dateFormatted;
  bool textFormatted;
  bool date1904;
  EnteredValue::Kind kind;
  // Compared only when a number is expected; the other rows carry 0 as filler.
  double number;  // for Number
};

// The test of a number is the way back: "1.50" parses as 1.5, which shows as "1.5", so it stays
// text, and "1e5" fails because 100000 shows as "100000". In a date cell the way back is a date:
// "45296" would return as "2024/1/5" and stays text, while "-1" has no date and returns as itself.
// A Text format beats a date format, yet empty input is Empty even there.
TEST(TypeEnteredText, ATextBecomesANumberOnlyWhenItReadsBackExactly) {
  using K = EnteredValue::Kind;
  // 8:05:00 is 29100 seconds, about 0.3368 of a day.
  const double time805 = (8 * 3600 + 5 * 60) / 86400.0;
  const TypingCase cases[] = {
      {"", false, false, false, K::Empty, 0},
      {"", false, true, false, K::Empty, 0},
      {"100", false, false, false, K::Number, 100},
      {"-42", false, false, false, K::Number, -42},
      {"0.5", false, false, false, K::Number, 0.5},
      {"0.3", false, false, false, K::Number, 0.3},
      {"1E+15", false, false, false, K::Number, 1e15},
      {"1E-05", false, false, false, K::Number, 1e-5},
      {"0.333333333333333", false, false, false, K::Number, 0.333333333333333},
      {"007", false, false, false, K::Text, 0},
      {"1.50", false, false, false, K::Text, 0},
      {"1e5", false, false, false, K::Text, 0},
      {"1E5", false, false, false, K::Text, 0},
      {"12345678901234567", false, false, false, K::Text, 0},
      {" 1", false, false, false, K::Text, 0},
      {"1 ", false, false, false, K::Text, 0},
      {"+1", false, false, false, K::Text, 0},
      {"1.", false, false, false, K::Text, 0},
      {".5", false, false, false, K::Text, 0},
      {"-0", false, false, false, K::Text, 0},
      {"0x10", false, false, false, K::Text, 0},
      {"inf", false, false, false, K::Text, 0},
      {"nan", false, false, false, K::Text, 0},
      {"1,000", false, false, false, K::Text, 0},
      {"=A1", false, false, false, K::Text, 0},
      {"=1+1", false, false, false, K::Text, 0},
      {"True", false, false, false, K::Text, 0},
      {"#N/A", false, false, false, K::Text, 0},
      {"你好", false, false, false, K::Text, 0},
      {"2024/1/5", false, false, false, K::Text, 0},  // a date only in a date cell
      {"100", false, true, false, K::Text, 0},        // Text format keeps everything
      {"2024/1/5", true, true, false, K::Text, 0},
      {"2024/1/5", true, false, false, K::Number, 45296},
      {"2024/1/5 8:05:00", true, false, false, K::Number, 45296 + time805},
      {"2024/1/5", true, false, true, K::Number, 43834},
      {"1900/2/29", true, false, false, K::Number, 60},
      {"1900/3/1", true, false, false, K::Number, 61},
      {"1904/1/1", true, false, true, K::Number, 0},
      {"8:05:00", true, false, false, K::Number, time805},
      {"8:05:00", true, false, true, K::Text, 0},  // 1904 shows its day 0 as a date
      {"2024/01/05", true, false, false, K::Text, 0},
      {"2024-1-5", true, false, false, K::Text, 0},
      {"2024/1/5 8:05", true, false, false, K::Text, 0},
      {"2024/1/5 08:05:00", true, false, false, K::Text, 0},
      {"2024/1/5 0:00:00", true, false, false, K::Text, 0},
      {"2023/2/29", true, false, false, K::Text, 0},
      {"2024/13/1", true, false, false, K::Text, 0},
      {"2024/1/5 24:00:00", true, false, false, K::Text, 0},
      {"1899/12/31", true, false, false, K::Text, 0},
      {"1900/2/29", true, false, true, K::Text, 0},
      {"45296", true, false, false, K::Text, 0},  // would read back as "2024/1/5"
      {"-1", true, false, false, K::Number, -1},  // reads back as a number even there
  };
  for (const auto& c : cases) {
    // The flags are passed by name, since three booleans in a row are easily swapped.
    const auto entered = TypeEnteredText(
        c.text, {.date = c.dateFormatted, .text = c.textFormatted, .date1904 = c.date1904});
    // The quotes make leading and trailing blanks visible in a failure message.
    const std::string where = "\"" + c.text + "\"" + (c.dateFormatted ? " date" : "") +
                              (c.textFormatted ? " text" : "") + (c.date1904 ? " 1904" : "");
    EXPECT_EQ(entered.kind, c.kind) << where;
    if (c.kind == EnteredValue::Kind::Number) {
      // Equal within a few units in the last place, because a day plus a fraction of a day may
      // round differently along another path.
      EXPECT_DOUBLE_EQ(entered.number, c.number) << where;
    }
    // Text must come back unchanged, including the blanks in " 1" and "1 ".
    if (c.kind == EnteredValue::Kind::Text) {
      EXPECT_EQ(entered.text, c.text) << where;
    }
  }
}

}  // namespace
}  // namespace tessaly::workbook
