/*
 * Parses one line holding a flat JSON object into a map, in a single pass with no backtracking.
 * The parsing function drives a Reader, whose position moves forward as tokens are taken. The
 * first token that does not fit ends the parse with nullopt, so no partial map gets out.
 */
#include "text/FlatJson.h"

#include <charconv>

#include "text/Utf8.h"

namespace tessaly::text {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  // Skips white space first and moves past the character only when it matches, so a failed Take
  // can be followed by a try for another one.
  bool Take(char c) {
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ == text_.size();
  }
  // Yields '\0' at the end of the text, which sends the caller to Literal(), where the empty run
  // is refused.
  char Peek() {
    SkipSpace();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      // The cast matters where char is signed: bytes of 0x80 and above would be negative there and
      // be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto code = Hex4();
          if (!code) return std::nullopt;
          if (IsHighSurrogate(*code) && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            const auto low = Hex4();
            if (!low || !IsLowSurrogate(*low)) return std::nullopt;
            code = JoinSurrogates(*code, *low);
          }
          if (IsSurrogate(*code)) return std::nullopt;
          AppendUtf8(out, *code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // A number, true, false or null, as written.
  std::optional<std::string> Literal() {
    SkipSpace();
    const std::size_t begin = pos_;
    while (pos_ < text_.size() &&
           std::string_view("0123456789+-.eEtruefalsn").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    const std::string_view literal = text_.substr(begin, pos_ - begin);
    if (literal == "true" || literal == "false" || literal == "null") return std::string(literal);
    double number = 0;
    const auto r = std::from_chars(literal.data(), literal.data() + literal.size(), number);
    // The number must take up the whole run: "1-2" stops at the '-' and is refused, as is 1e999,
    // which is out of range for a double. The parsed value serves only as this check.
    if (literal.empty() || r.ec != std::errc() || r.ptr != literal.data() + literal.size())
      return std::nullopt;
    return std::string(literal);
  }

 private:
  std::optional<char32_t> Hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    const auto r = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
    // from_chars may stop early, so the end pointer is what demands four digits: "12g4" stops at
    // the 'g'.
    if (r.ec != std::errc() || r.ptr != text_.data() + pos_ + 4) return std::nullopt;
    pos_ += 4;
    return static_cast<char32_t>(value);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::map<std::string, JsonScalar>> ParseFlatJsonObject(std::string_view line) {
  Reader reader(line);
  std::map<std::string, JsonScalar> members;
  if (!reader.Take('{')) return std::nullopt;
  // The empty object is handled apart, so that in the loop each comma must be followed by a member
  // and {"a":1,} is refused.
  if (!reader.Take('}')) {
    do {
      auto name = reader.String();
      if (!name || !reader.Take(':')) return std::nullopt;
      JsonScalar value;
      value.isString = reader.Peek() == '"';
      auto text = value.isString ? reader.String() : reader.Literal();
      if (!text) return std::nullopt;
      value.text = std::move(*text);
      // A repeated name keeps its last value.
      members[std::move(*name)] = std::move(value);
    } while (reader.Take(','));
    if (!reader.Take('}')) return std::nullopt;
  }
  if (!reader.AtEnd()) return std::nullopt;
  return members;
}

}  // namespace tessaly::text
