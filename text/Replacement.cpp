/*
 * Compiles a REPLACE text once into a list of pieces and then writes it out for each match. Parse
 * copies literal bytes into the last piece and lets ReadDollar interpret each '$', which checks
 * the group against the pattern; errors carry the offset of that '$'. AppendTo then only joins the
 * pieces with the texts of the groups and has no errors to report.
 */
#include "text/Replacement.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace tessaly::text {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty text is not a number, so "${}" is looked up as a name instead of being read as group 0.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Has no overflow check; its callers pass one or two digits, so the result is 99 at most.
int DigitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A reference read from the template: the group it names and the bytes it took.
struct Reference {
  int group;
  std::size_t length;
};

using ReferenceOrError = std::variant<Reference, PatternError>;

// A group equal to the count is accepted: groups are numbered from 1, and 0 stands for the whole
// match.
ReferenceOrError CheckedGroup(int group, std::size_t length, const FindPattern& find,
                              std::size_t offset) {
  if (group > find.GroupCount()) {
    return PatternError{"reference to group " + std::to_string(group) + ", but the pattern has " +
                            std::to_string(find.GroupCount()) + " groups",
                        offset};
  }
  return Reference{group, length};
}

// ${12} or ${name}; `offset` is that of the '$'.
ReferenceOrError ReadBraced(std::string_view text, std::size_t offset, const FindPattern& find) {
  // For "${12}" at offset 0, `close` is 4, `inside` is "12" and `length` is 5, the whole reference
  // including the braces.
  const std::size_t close = text.find('}', offset + 2);
  if (close == std::string_view::npos) return PatternError{"missing } after ${", offset};
  const std::string_view inside = text.substr(offset + 2, close - offset - 2);
  const std::size_t length = close + 1 - offset;
  // Three or more digits are not read as a number but looked up as a name, which also keeps
  // DigitsValue within its range.
  if (AllDigits(inside) && inside.size() <= 2) {
    return CheckedGroup(DigitsValue(inside), length, find, offset);
  }
  const std::optional<int> group = find.GroupNumber(inside);
  if (!group) return PatternError{"no group named \"" + std::string(inside) + "\"", offset};
  return Reference{*group, length};
}

// What follows a '$' at `offset`: a group reference, or nullopt for "$$".
std::variant<std::optional<Reference>, PatternError> ReadDollar(std::string_view text,
                                                                std::size_t offset,
                                                                const FindPattern& find) {
  const std::size_t next = offset + 1;
  if (next < text.size() && text[next] == '$') return std::optional<Reference>{};
  if (next < text.size() && text[next] == '{') {
    ReferenceOrError braced = ReadBraced(text, offset, find);
    if (auto* error = std::get_if<PatternError>(&braced)) return std::move(*error);
    return std::optional<Reference>{std::get<Reference>(braced)};
  }
  if (next < text.size() && IsDigit(text[next])) {
    // Two digits are taken whenever they are there, whether or not such a group exists: "$123" is
    // group 12 followed by a literal '3'. To put a digit after group 1, the template needs "${1}".
    const bool twoDigits = next + 1 < text.size() && IsDigit(text[next + 1]);
    const std::string_view digits = text.substr(next, twoDigits ? 2 : 1);
    ReferenceOrError numbered = CheckedGroup(DigitsValue(digits), 1 + digits.size(), find, offset);
    if (auto* error = std::get_if<PatternError>(&numbered)) return std::move(*error);
    return std::optional<Reference>{std::get<Reference>(numbered)};
  }
  // Reached by a '$' at the very end of the text as well as by one before any other character.
  return PatternError{"$ must be followed by a group number, {name} or $", offset};
}

}  // namespace

std::variant<Replacement, PatternError> Replacement::Parse(std::string_view text,
                                                           const FindPattern& find) {
  // The last piece is a literal at every turn of the loop, so literal bytes can be added to back()
  // without a check. "a$1b" becomes the pieces "a", group 1, "b"; a template that ends in a
  // reference keeps an empty literal, which appends nothing.
  std::vector<Piece> pieces(1);
  if (!find.IsRegex()) {
    pieces.back().literal = std::string(text);
    return Replacement(std::move(pieces));
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '$') {
      pieces.back().literal += text[pos++];
      continue;
    }
    auto read = ReadDollar(text, pos, find);
    if (auto* error = std::get_if<PatternError>(&read)) return std::move(*error);
    const std::optional<Reference>& reference = std::get<std::optional<Reference>>(read);
    if (!reference) {
      pieces.back().literal += '$';
      pos += 2;
      continue;
    }
    pieces.push_back(Piece{{}, reference->group});
    pieces.emplace_back();
    pos += reference->length;
  }
  return Replacement(std::move(pieces));
}

void Replacement::AppendTo(std::string& out, std::span<const std::string_view> groups) const {
  for (const Piece& piece : pieces_) {
    // Literals are sorted out first, because kLiteral is -1 and would turn into a huge index in
    // the cast. A group beyond the span given appends nothing.
    if (piece.group == Piece::kLiteral) {
      out += piece.literal;
    } else if (static_cast<std::size_t>(piece.group) < groups.size()) {
      out += groups[static_cast<std::size_t>(piece.group)];
    }
  }
}

}  // namespace tessaly::text
