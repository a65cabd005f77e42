/*
 * Turns the bytes of a pairs file into compiled find and replace pairs, or into the first error
 * met. ParsePairsFile walks the content with LineAt, skips lines that hold no pair, and gives the
 * others to ParseLine, which checks the encoding, splits at the TAB and compiles both halves. An
 * error from one line discards the pairs gathered so far, so the caller gets the complete list or
 * a single error with its line number.
 */
#include "text/PairsFile.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "text/Utf8.h"

namespace tessaly::text {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The offset of the first byte that starts no well-formed UTF-8 sequence, if any.
std::optional<std::size_t> FirstIllFormedByte(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = DecodeUtf8(text.substr(pos));
    if (!decoded) return pos;
    pos += decoded->length;
  }
  return std::nullopt;
}

// The line starting at `pos` without its line end, and where the next one starts.
std::pair<std::string_view, std::size_t> LineAt(std::string_view content, std::size_t pos) {
  // For "a\r\nb" and `pos` 0, `end` is 2, the line "a\r" loses its CR and `next` is 3. A last line
  // without LF gives the content's size as `next`, which ends the caller's loop.
  const std::size_t end = content.find('\n', pos);
  const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
  std::string_view line =
      content.substr(pos, (end == std::string_view::npos ? content.size() : end) - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return {line, next};
}

std::string PartName(FindReplaceError::Part part) {
  return part == FindReplaceError::Part::Find ? "FIND" : "REPLACE";
}

std::variant<FindReplace, PairsFileError> ParseLine(std::string_view line, int number,
                                                    MatchOptions options, MatchLimits limits) {
  // Checked before the split, so the byte number counts from the start of the line, on whichever
  // side of the TAB the byte lies. Skipped lines do not get here and may hold any bytes.
  if (const auto bad = FirstIllFormedByte(line)) {
    return PairsFileError{number, "not UTF-8 at byte " + std::to_string(*bad + 1)};
  }
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    return PairsFileError{number, "no TAB between FIND and REPLACE"};
  }
  if (tab == 0) return PairsFileError{number, "empty FIND"};
  auto pair = CompileFindReplace(line.substr(0, tab), line.substr(tab + 1), options, limits);
  if (auto* error = std::get_if<FindReplaceError>(&pair)) {
    return PairsFileError{number, PartName(error->part) + ": " + error->error.Describe()};
  }
  return std::move(std::get<FindReplace>(pair));
}

}  // namespace

std::variant<std::vector<FindReplace>, PairsFileError> ParsePairsFile(std::string_view content,
                                                                      MatchOptions options,
                                                                      MatchLimits limits) {
  // Must go before the first line is read: left in place, the mark would hide a leading '#' or
  // become part of the first FIND.
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  std::vector<FindReplace> pairs;
  std::size_t pos = 0;
  // Counting in the loop header makes skipped lines count too, so errors give the line number an
  // editor shows.
  for (int number = 1; pos < content.size(); ++number) {
    const auto [line, next] = LineAt(content, pos);
    pos = next;
    if (line.empty() || line.front() == '#') continue;
    auto parsed = ParseLine(line, number, options, limits);
    if (auto* error = std::get_if<PairsFileError>(&parsed)) return std::move(*error);
    pairs.push_back(std::move(std::get<FindReplace>(parsed)));
  }
  return pairs;
}

}  // namespace tessaly::text
