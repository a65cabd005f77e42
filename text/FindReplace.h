#pragma once
// A FIND compiled together with its REPLACE, and several of them applied one after
// another to one text.

#include <span>
#include <string_view>
#include <variant>

#include "text/FindPattern.h"
#include "text/Replacement.h"

namespace tessaly::text {

struct FindReplace {
  FindPattern find;
  Replacement replacement;
};

// Why a FIND/REPLACE pair cannot be used, and which of its two texts says so.
struct FindReplaceError {
  enum class Part { Find, Replace };
  Part part;
  PatternError error;
};

std::variant<FindReplace, FindReplaceError> CompileFindReplace(std::string_view find,
                                                               std::string_view replace,
                                                               MatchOptions options,
                                                               MatchLimits limits = {});

// Each pair in turn on the text the one before left: Matched when any pair matched;
// LimitHit, with the text as it was given, as soon as one pair hits its limits.
ReplaceOutcome ApplyInTurn(std::span<const FindReplace> pairs, std::string_view text);

}  // namespace tessaly::text
