/*
 * Cuts the text into lines that are views, looks for the first matching section and then the first
 * matching key inside it, and either copies the value out or joins the lines again with one
 * changed or added. Because a line is held as its text plus its line end, joining the untouched
 * ones gives back the same bytes. The views point into the caller's content or into strings local
 * to SetProfileValue, so they must not outlive either.
 */
#include "settings/ProfileText.h"

#include <cstddef>
#include <vector>

#include "text/AsciiCase.h"

namespace tessaly::settings {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
  std::string_view text;    // without its line end
  std::string_view ending;  // "\r\n", "\n" or empty for a last line without one
};

struct ParsedText {
  std::string_view byteOrderMark;  // kept as it was
  std::vector<Line> lines;
};

// A lone CR (such as one closing a file's last line) is trimmed like a blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

ParsedText Parse(std::string_view content) {
  ParsedText parsed;
  if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    parsed.byteOrderMark = content.substr(0, kByteOrderMark.size());
    content.remove_prefix(kByteOrderMark.size());
  }
  while (!content.empty()) {
    const auto lf = content.find('\n');
    const std::size_t end = lf == std::string_view::npos ? content.size() : lf;
    // Only a CR right before an LF is part of a line end; a lone CR belongs to the text.
    const bool crLf = lf != std::string_view::npos && end > 0 && content[end - 1] == '\r';
    // For "a\r\nb" the first round finds the LF at 2, takes the text "a" with the end "\r\n" and
    // goes on at 3; the second finds no LF and leaves "b" with an empty end.
    const std::size_t textEnd = crLf ? end - 1 : end;
    const std::size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
    parsed.lines.push_back({content.substr(0, textEnd), content.substr(textEnd, next - textEnd)});
    content.remove_prefix(next);
  }
  return parsed;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the ']' is ignored, and "[]" is a section whose name is empty.
  return Trim(line.substr(1, close - 1));
}

struct KeyValue {
  std::string_view key;
  std::string_view value;  // trimmed, quotes still on
};

std::optional<KeyValue> KeyValueOf(std::string_view line) {
  // A header wins over an '=' on the same line: "[a]=b" opens section a and is no key.
  if (SectionName(line)) return std::nullopt;
  // The first '=' splits, so "a=b=c" is key "a" with value "b=c": a value may hold one, a key may
  // not.
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyValue{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

bool IsQuoted(std::string_view value) {
  return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

std::string_view Unquote(std::string_view value) {
  return IsQuoted(value) ? value.substr(1, value.size() - 2) : value;
}

// Quotes a value that trimming or unquoting would otherwise change on reading.
std::string Encode(std::string_view value) {
  // A value that already has quotes around it gets a second pair, of which Unquote takes off one;
  // a lone quote character is too short for IsQuoted and is written bare.
  const bool needsQuotes =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
  return needsQuotes ? "\"" + std::string(value) + "\"" : std::string(value);
}

std::string KeyLine(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + Encode(value);
}

bool HasLineBreakOrNul(std::string_view s) {
  // The length is given because the literal would otherwise end at its NUL.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsTrimmedName(std::string_view name) { return !name.empty() && Trim(name) == name; }

// The range of lines [first, end) of the first section named `section`; first is the
// header line's index. nullopt when there is no such section.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i].text);
    if (!name || !text::EqualsIgnoringAsciiCase(*name, section)) continue;
    // A header of whatever name ends the range, so a later section with the same name is not
    // searched.
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end].text)) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionRange range,
                                   std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const auto pair = KeyValueOf(lines[i].text);
    if (pair && text::EqualsIgnoringAsciiCase(pair->key, key)) return i;
  }
  return std::nullopt;
}

std::string_view LineEndOf(const ParsedText& parsed) {
  if (!parsed.lines.empty() && !parsed.lines.front().ending.empty()) {
    return parsed.lines.front().ending;
  }
  return "\n";
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key) {
  const ParsedText parsed = Parse(content);
  const auto range = FindSection(parsed.lines, section);
  if (!range) return std::nullopt;
  const auto index = FindKey(parsed.lines, *range, key);
  if (!index) return std::nullopt;
  return std::string(Unquote(KeyValueOf(parsed.lines[*index].text)->value));
}

bool CanSetProfileValue(std::string_view section, std::string_view key, std::string_view value) {
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
    return false;
  }
  // IsTrimmedName has to come before key.front(), which needs a key that is not empty.
  return IsTrimmedName(section) && IsTrimmedName(key) &&
         section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         key.front() != '[';
}

std::string SetProfileValue(std::string_view content, std::string_view section,
                            std::string_view key, std::string_view value) {
  ParsedText parsed = Parse(content);
  const std::string_view eol = LineEndOf(parsed);
  // The lines will hold views of this string and of sectionLine, so neither may change between
  // then and the join at the end.
  std::string keyLine = KeyLine(key, value);
  const std::string sectionLine = "[" + std::string(section) + "]";
  auto& lines = parsed.lines;

  const auto range = FindSection(lines, section);
  if (!range) {
    if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = eol;
    lines.push_back({sectionLine, eol});
    lines.push_back({keyLine, eol});
  } else if (const auto index = FindKey(lines, *range, key)) {
    // The key keeps its spelling in the file; only the value changes.
    keyLine = KeyLine(KeyValueOf(lines[*index].text)->key, value);
    // The line's own end stays, even an empty one; blanks around the '=' are not kept.
    lines[*index].text = keyLine;
  } else {
    // With "[s]", "a=1", a blank line and "[t]", range->end is 3 and stepping back gives 2, so the
    // new key lands before the blank line. In a section of blank lines only, the walk stops right
    // behind the header.
    std::size_t after = range->end;
    while (after > range->header + 1 && Trim(lines[after - 1].text).empty()) --after;
    if (lines[after - 1].ending.empty()) lines[after - 1].ending = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), Line{keyLine, eol});
  }

  std::string result(parsed.byteOrderMark);
  for (const auto& line : lines) {
    result += line.text;
    result += line.ending;
  }
  return result;
}

}  // namespace tessaly::settings
