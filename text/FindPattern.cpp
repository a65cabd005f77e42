#include "text/FindPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <utility>
#include <vector>

#include "text/Replacement.h"
#include "text/TextOps.h"

namespace tessaly::text {

struct FindPattern::Compiled {
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code{nullptr, pcre2_code_free};
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context{
      nullptr, pcre2_match_context_free};
};

namespace {

PCRE2_SPTR Bytes(std::string_view text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

std::string LibraryMessage(int errorCode) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  if (pcre2_get_error_message(errorCode, buffer.data(), buffer.size()) < 0) {
    return "PCRE2 error " + std::to_string(errorCode);
  }
  return reinterpret_cast<const char*>(buffer.data());
}

std::uint32_t CompileFlags(MatchOptions options) {
  // Texts of cells may hold ill-formed UTF-8; such bytes never take part in a match.
  std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  // A literal takes no other flags (the library refuses them); in UTF mode its case
  // folding is Unicode's all the same.
  flags |= options.regex ? PCRE2_UCP : PCRE2_LITERAL;
  if (options.ignoreCase) flags |= PCRE2_CASELESS;
  if (options.wholeCell) flags |= PCRE2_ANCHORED | PCRE2_ENDANCHORED;
  return flags;
}

bool IsPlainLiteral(MatchOptions options) { return !options.regex && !options.ignoreCase; }

// One match attempt of a compiled pattern over a text, with its groups as views.
class MatchAttempt {
 public:
  MatchAttempt(const pcre2_code* code, const pcre2_match_context* context, int groupCount)
      : code_(code),
        context_(context),
        data_(pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free),
        groups_(static_cast<std::size_t>(groupCount) + 1) {}

  // The library's result: above 0 a match, PCRE2_ERROR_NOMATCH none, other values errors.
  int Run(std::string_view text, std::size_t start, std::uint32_t flags) {
    const int rc = pcre2_match(code_, Bytes(text), text.size(), start, flags, data_.get(),
                               const_cast<pcre2_match_context*>(context_));
    if (rc > 0) TakeGroups(text, rc);
    return rc;
  }
  std::size_t MatchStart() const { return pcre2_get_ovector_pointer(data_.get())[0]; }
  std::size_t MatchEnd() const { return pcre2_get_ovector_pointer(data_.get())[1]; }
  const std::vector<std::string_view>& Groups() const { return groups_; }

 private:
  void TakeGroups(std::string_view text, int setPairs) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
      const bool set = static_cast<int>(i) < setPairs && ovector[2 * i] != PCRE2_UNSET;
      groups_[i] = set ? text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])
                       : std::string_view{};
    }
  }

  const pcre2_code* code_;
  const pcre2_match_context* context_;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data_;
  std::vector<std::string_view> groups_;
};

ReplaceOutcome LimitHit(std::string_view text) {
  return ReplaceOutcome{MatchStatus::LimitHit, std::string(text)};
}

}  // namespace

FindPattern::FindPattern(std::string find, MatchOptions options,
                         std::shared_ptr<const Compiled> compiled)
    : find_(std::move(find)), options_(options), compiled_(std::move(compiled)) {}

std::variant<FindPattern, PatternError> FindPattern::Compile(std::string_view find,
                                                             MatchOptions options,
                                                             MatchLimits limits) {
  if (IsPlainLiteral(options)) return FindPattern(std::string(find), options, nullptr);
  auto compiled = std::make_shared<Compiled>();
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  compiled->code.reset(pcre2_compile(Bytes(find), find.size(), CompileFlags(options), &errorCode,
                                     &errorOffset, nullptr));
  if (!compiled->code) return PatternError{LibraryMessage(errorCode), errorOffset};
  compiled->context.reset(pcre2_match_context_create(nullptr));
  if (!compiled->context) return PatternError{"out of memory", 0};
  pcre2_set_match_limit(compiled->context.get(), limits.match);
  pcre2_set_depth_limit(compiled->context.get(), limits.depth);
  return FindPattern(std::string(find), options, std::move(compiled));
}

int FindPattern::GroupCount() const {
  if (!compiled_) return 0;
  std::uint32_t count = 0;
  pcre2_pattern_info(compiled_->code.get(), PCRE2_INFO_CAPTURECOUNT, &count);
  return static_cast<int>(count);
}

std::optional<int> FindPattern::GroupNumber(std::string_view name) const {
  if (!compiled_ || !options_.regex) return std::nullopt;
  const std::string terminated(name);
  const int number = pcre2_substring_number_from_name(compiled_->code.get(), Bytes(terminated));
  if (number < 0) return std::nullopt;
  return number;
}

ReplaceOutcome FindPattern::ReplaceAll(std::string_view text,
                                       const Replacement& replacement) const {
  return compiled_ ? ReplaceMatches(text, replacement) : ReplaceLiteral(text, replacement);
}

ReplaceOutcome FindPattern::ReplaceLiteral(std::string_view text,
                                           const Replacement& replacement) const {
  std::string literal;
  replacement.AppendTo(literal, {});
  const bool found = options_.wholeCell ? text == find_ : FindText(text, find_) != -1;
  if (!found) return ReplaceOutcome{MatchStatus::NoMatch, std::string(text)};
  if (options_.wholeCell) return ReplaceOutcome{MatchStatus::Matched, std::move(literal)};
  return ReplaceOutcome{MatchStatus::Matched, ReplaceSubText(text, find_, literal)};
}

ReplaceOutcome FindPattern::ReplaceMatches(std::string_view text,
                                           const Replacement& replacement) const {
  MatchAttempt attempt(compiled_->code.get(), compiled_->context.get(), GroupCount());
  std::string out;
  std::size_t copied = 0;  // text before this offset is in `out` already
  std::size_t start = 0;
  std::uint32_t flags = 0;
  bool matched = false;
  while (start <= text.size()) {
    const int rc = attempt.Run(text, start, flags);
    if (rc == PCRE2_ERROR_NOMATCH) {
      // After an empty match, a non-empty one at the same place was not found: look again
      // from the next byte on, unanchored (the library starts no match inside a character).
      if (flags == 0 || start >= text.size()) break;
      ++start;
      flags = 0;
      continue;
    }
    // Limits, and any failure that leaves the text undecided.
    if (rc < 0) return LimitHit(text);
    matched = true;
    out.append(text, copied, attempt.MatchStart() - copied);
    replacement.AppendTo(out, attempt.Groups());
    copied = start = attempt.MatchEnd();
    // The whole-text match is the only one: an anchored pattern matching empty would
    // otherwise match again at the end.
    if (options_.wholeCell) break;
    flags =
        attempt.MatchStart() == attempt.MatchEnd() ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
  if (!matched) return ReplaceOutcome{MatchStatus::NoMatch, std::string(text)};
  out.append(text, copied);
  return ReplaceOutcome{MatchStatus::Matched, std::move(out)};
}

}  // namespace tessaly::text
