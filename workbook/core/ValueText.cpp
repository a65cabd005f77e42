#include "workbook/core/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "text/AsciiCase.h"

namespace tessaly::workbook {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Day counts from the civil date 1970-01-01 (proleptic Gregorian), after H. Hinnant.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool IsLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Serial day 1 is 1900-01-01 in the 1900 system (which counts the non-existent
// 1900-02-29 as day 60) and day 0 is 1904-01-01 in the 1904 system.
const std::int64_t kEpoch1900 = DaysFromCivil(1899, 12, 31);
const std::int64_t kEpoch1904 = DaysFromCivil(1904, 1, 1);
constexpr std::int64_t kLeapBugDay = 60;
// First serial after 9999-12-31 in each system.
constexpr std::int64_t kEndSerial1900 = 2958466;
constexpr std::int64_t kEndSerial1904 = kEndSerial1900 - 1462;

std::string TwoDigits(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string TimeText(std::int64_t seconds) {
  const auto s = static_cast<unsigned>(seconds);
  return std::to_string(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

std::string DayText(std::int64_t serialDay, bool date1904) {
  CivilDate date{};
  if (date1904) {
    date = CivilFromDays(kEpoch1904 + serialDay);
  } else if (serialDay == kLeapBugDay) {
    date = {1900, 2, 29};
  } else {
    date = CivilFromDays(kEpoch1900 + serialDay - (serialDay > kLeapBugDay ? 1 : 0));
  }
  return std::to_string(date.year) + "/" + std::to_string(date.month) + "/" +
         std::to_string(date.day);
}

// Reads 1 to `maxDigits` decimal digits at `pos`.
std::optional<unsigned> ReadNumber(std::string_view text, std::size_t& pos, int maxDigits) {
  unsigned value = 0;
  int digits = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < maxDigits) {
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

std::optional<std::int64_t> ParseTimeSeconds(std::string_view text, std::size_t& pos) {
  const auto h = ReadNumber(text, pos, 2);
  if (!h || !Expect(text, pos, ':')) return std::nullopt;
  const auto m = ReadNumber(text, pos, 2);
  if (!m || !Expect(text, pos, ':')) return std::nullopt;
  const auto s = ReadNumber(text, pos, 2);
  if (!s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return std::int64_t{*h} * 3600 + std::int64_t{*m} * 60 + *s;
}

std::optional<std::int64_t> ParseSerialDay(std::string_view text, std::size_t& pos, bool date1904) {
  const auto y = ReadNumber(text, pos, 4);
  if (!y || !Expect(text, pos, '/')) return std::nullopt;
  const auto m = ReadNumber(text, pos, 2);
  if (!m || !Expect(text, pos, '/')) return std::nullopt;
  const auto d = ReadNumber(text, pos, 2);
  if (!d || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
  if (date1904) {
    if (*d > DaysInMonth(*y, *m)) return std::nullopt;
    return DaysFromCivil(*y, *m, *d) - kEpoch1904;
  }
  if (*y == 1900 && *m == 2 && *d == 29) return kLeapBugDay;
  if (*d > DaysInMonth(*y, *m)) return std::nullopt;
  const std::int64_t day = DaysFromCivil(*y, *m, *d) - kEpoch1900;
  return day >= kLeapBugDay ? day + 1 : day;
}

// A date text in one of the forms DateSerialToText gives: "y/m/d", "y/m/d h:mm:ss" or,
// for day 0 of the 1900 system, "h:mm:ss". The caller checks that it reads back exactly.
std::optional<double> ParseDateText(std::string_view text, bool date1904) {
  std::size_t pos = 0;
  std::int64_t day = 0;
  if (text.find('/') != std::string_view::npos) {
    const auto parsed = ParseSerialDay(text, pos, date1904);
    if (!parsed) return std::nullopt;
    day = *parsed;
    if (pos == text.size()) return static_cast<double>(day);
    if (!Expect(text, pos, ' ')) return std::nullopt;
  }
  const auto seconds = ParseTimeSeconds(text, pos);
  if (!seconds || pos != text.size()) return std::nullopt;
  return static_cast<double>(day) + static_cast<double>(*seconds) / kSecondsPerDay;
}

std::optional<double> ParsePlainNumber(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Calls `visit` for each character of the format's first section that is a format
// symbol: quoted text, `\` escapes, the character after `_` or `*`, and [...] groups are
// not symbols. A bracket group is passed whole to `visitBracket`. Either callback
// returning true ends the scan with true.
template <typename Visit, typename VisitBracket>
bool ScanFirstSection(std::string_view code, Visit visit, VisitBracket visitBracket) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') return false;
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      if (visitBracket(code.substr(i + 1, close - i - 1))) return true;
      i = close;
    } else if (visit(c)) {
      return true;
    }
  }
  return false;
}

// [h], [hh], [mm], [ss]...: elapsed-time fields, which make the format a time.
bool IsElapsedTimeBracket(std::string_view inner) {
  if (inner.empty()) return false;
  const char first = text::FoldAscii(inner[0]);
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char c : inner) {
    if (text::FoldAscii(c) != first) return false;
  }
  return true;
}

}  // namespace

std::string NumberToText(double value) {
  if (std::isnan(value)) return "#NUM!";
  if (std::isinf(value)) return "#NUM!";
  if (value == 0) return "0";  // also -0
  // Shortest form with at most 15 significant digits, as printf's %.15G gives it:
  // exponent form when the decimal exponent is below -4 or at least 15. to_chars is
  // used because it ignores the locale (the window program runs under the user's).
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

std::string DateSerialToText(double serial, bool date1904) {
  const std::int64_t end = date1904 ? kEndSerial1904 : kEndSerial1900;
  if (!std::isfinite(serial) || serial < 0 || serial >= static_cast<double>(end)) {
    return NumberToText(serial);
  }
  // Whole seconds, rounded half away from zero; 23:59:59.5 rounds into the next day.
  const auto total = static_cast<std::int64_t>(std::llround(serial * kSecondsPerDay));
  const std::int64_t day = total / kSecondsPerDay;
  const std::int64_t seconds = total % kSecondsPerDay;
  if (day >= end) return NumberToText(serial);
  // Day 0 of the 1900 system is no date (Excel would show "1900/1/0"): a time of day
  // alone reads as the time, the way the automation conversion shows it.
  if (day == 0 && !date1904) return TimeText(seconds);
  std::string text = DayText(day, date1904);
  if (seconds != 0) text += " " + TimeText(seconds);
  return text;
}

std::string CellValueToText(const CellValue& value, bool dateFormatted, bool date1904) {
  switch (value.kind) {
    case CellValue::Kind::Empty:
      return {};
    case CellValue::Kind::Text:
    case CellValue::Kind::Error:
      return value.text;
    case CellValue::Kind::Number:
      return dateFormatted ? DateSerialToText(value.number, date1904) : NumberToText(value.number);
    case CellValue::Kind::Boolean:
      return value.boolean ? "True" : "False";
  }
  return {};
}

bool IsBuiltinDateFormat(int formatId) {
  return (formatId >= 14 && formatId <= 22) || (formatId >= 45 && formatId <= 47) ||
         (formatId >= 27 && formatId <= 36) || (formatId >= 50 && formatId <= 58);
}

bool IsDateFormatCode(std::string_view code) {
  return ScanFirstSection(
      code,
      [](char c) {
        const char l = text::FoldAscii(c);
        return l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's';
      },
      IsElapsedTimeBracket);
}

bool IsTextFormatCode(std::string_view code) {
  return ScanFirstSection(
      code, [](char c) { return c == '@'; }, [](std::string_view) { return false; });
}

EnteredValue TypeEnteredText(std::string_view text, EntryFormat format) {
  const bool dateFormatted = format.date, date1904 = format.date1904;
  if (text.empty()) return {};
  EnteredValue asText{EnteredValue::Kind::Text, 0, std::string(text)};
  if (format.text) return asText;
  // A number is stored only when the cell will read back exactly the entered text, so
  // "45000" in a date cell (which would read back as "2023/3/15") stays text.
  const auto readsBack = [&](double number) {
    return CellValueToText({CellValue::Kind::Number, {}, number, false}, dateFormatted, date1904) ==
           text;
  };
  if (const auto number = ParsePlainNumber(text); number && readsBack(*number)) {
    return {EnteredValue::Kind::Number, *number, {}};
  }
  if (dateFormatted) {
    if (const auto serial = ParseDateText(text, date1904); serial && readsBack(*serial)) {
      return {EnteredValue::Kind::Number, *serial, {}};
    }
  }
  return asText;
}

}  // namespace tessaly::workbook
