#pragma once
// The REPLACE text of a find: literal text, or, with a regular expression, a template of
// literal runs and references to the match's groups: $1…$99 (two digits at most, $0 the
// whole match), ${name} or ${12}, and $$ for a dollar sign.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/FindPattern.h"

namespace tessaly::text {

class Replacement {
 public:
  // The text as it stands when `find` is a literal; otherwise the template, every
  // reference checked against the groups `find` has.
  static std::variant<Replacement, PatternError> Parse(std::string_view text,
                                                       const FindPattern& find);

  // Appends the replacement of one match; `groups[n]` is group n's text (the whole match
  // at 0, the empty text for a group that took no part in the match).
  void AppendTo(std::string& out, std::span<const std::string_view> groups) const;

 private:
  // A literal run, or a reference to a group when `group` is not kLiteral.
  struct Piece {
    static constexpr int kLiteral = -1;
    std::string literal;
    int group = kLiteral;
  };
  explicit Replacement(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

  std::vector<Piece> pieces_;
};

}  // namespace tessaly::text
