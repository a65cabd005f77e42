#include "workbook/xlsx/XmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "workbook/xlsx/XmlText.h"

namespace tessaly::workbook::xlsx {
namespace {

using xml_bytes::Is;
using xml_bytes::kTagStop;
bool IsSpace(char c) { return IsXmlSpace(c); }
bool IsNameChar(char c) { return IsXmlNameChar(c); }

// End (one past '>') of the tag whose bytes from `from` on are `s[from..]`, honouring
// quoted values; npos when the buffer ends first.
std::size_t TagEndFrom(std::string_view s, std::size_t from) {
  const char* const data = s.data();
  const std::size_t n = s.size();
  for (std::size_t i = from; i < n; ++i) {
    if (!Is(data[i], kTagStop)) continue;
    if (data[i] == '>') return i + 1;
    const void* close = std::memchr(data + i + 1, data[i], n - i - 1);
    if (!close) return std::string_view::npos;
    i = static_cast<std::size_t>(static_cast<const char*>(close) - data);
  }
  return std::string_view::npos;
}

// End (one past '>') of the tag starting at s[0] == '<', honouring quoted values; npos
// when the buffer ends first.
std::size_t TagEnd(std::string_view s) { return TagEndFrom(s, 1); }

struct Attribute {
  std::string_view name;
  std::string_view value;
  std::size_t valueBegin;  // offset of the value in the tag
};

// Visits the attributes of a start or empty tag in order until `visit` returns true;
// false when they are malformed.
template <typename Visit>
bool ParseAttributes(const XmlToken& tag, Visit&& visit) {
  const std::string_view s = tag.bytes;
  std::size_t i = 1 + tag.name.size();
  const std::size_t end = s.size() - (tag.kind == XmlToken::Kind::EmptyTag ? 2 : 1);
  while (true) {
    const std::size_t before = i;
    while (i < end && IsSpace(s[i])) ++i;
    if (i >= end) return true;
    if (i == before) return false;  // attributes are separated by white space
    const std::size_t nameBegin = i;
    while (i < end && IsNameChar(s[i])) ++i;
    if (i == nameBegin) return false;
    const std::string_view name = s.substr(nameBegin, i - nameBegin);
    while (i < end && IsSpace(s[i])) ++i;
    if (i >= end || s[i] != '=') return false;
    ++i;
    while (i < end && IsSpace(s[i])) ++i;
    if (i >= end || (s[i] != '"' && s[i] != '\'')) return false;
    const char quote = s[i++];
    const std::size_t close = s.find(quote, i);
    if (close == std::string_view::npos || close >= end) return false;
    if (visit(Attribute{name, s.substr(i, close - i), i})) return true;
    i = close + 1;
  }
}

// `needle` in `s` from `from`. The search runs memchr over the needle's rarest byte in
// a sheet (the first that is no lower-case letter, digit or common markup; else its
// last), since a search stopping at every `<` or at each byte pair is many times slower.
std::size_t Find(std::string_view s, std::string_view needle, std::size_t from) {
  if (needle.empty() || from > s.size() || s.size() - from < needle.size())
    return std::string_view::npos;
  std::size_t anchor = needle.size() - 1;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    const char c = needle[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '<' || c == '>' || c == '/' ||
          c == '=' || c == '"' || c == ' ')) {
      anchor = i;
      break;
    }
  }
  const char* const begin = s.data();
  const char* const last =
      begin + s.size() - (needle.size() - 1 - anchor);  // end of where the anchor may lie
  for (const char* p = begin + from + anchor; p < last;) {
    const void* hit = std::memchr(p, needle[anchor], static_cast<std::size_t>(last - p));
    if (!hit) break;
    const char* at = static_cast<const char*>(hit) - anchor;
    if (std::memcmp(at, needle.data(), needle.size()) == 0)
      return static_cast<std::size_t>(at - begin);
    p = static_cast<const char*>(hit) + 1;
  }
  return std::string_view::npos;
}

std::string_view LocalOf(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whether an attribute named `name` is the one whose local name is `local`: namespace
// declarations are none.
bool IsNamed(std::string_view name, std::string_view local) {
  return name.ends_with(local) && LocalOf(name) == local && !name.starts_with("xmlns");
}

// An attribute value without `<` whose every `&` starts a well-formed reference.
bool IsSoundValue(std::string_view value) {
  bool references = false;
  for (const char c : value) {
    if (c == '<') return false;
    references |= c == '&';
  }
  return !references || HasValidEntities(value);
}

}  // namespace

std::string_view XmlToken::Prefix() const {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

void XmlTokenizer::Append(std::string_view data) {
  buffer_.erase(0, pos_);
  erased_ += pos_;
  pos_ = 0;
  buffer_.append(data);
}

XmlTokenizer::Status XmlTokenizer::Emit(XmlToken& token, XmlToken::Kind kind, std::size_t end) {
  token.kind = kind;
  token.bytes = std::string_view(buffer_).substr(pos_, end - pos_);
  token.name = {};
  pos_ = end;
  return Status::Token;
}

XmlTokenizer::Status XmlTokenizer::Next(XmlToken& token) {
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  if (rest.empty()) return finished_ ? Status::End : Status::NeedMore;
  const auto more = [&]() {
    return finished_ || rest.size() > kMaxToken ? Status::Error : Status::NeedMore;
  };

  if (rest[0] != '<') {
    const std::size_t lt = rest.find('<');
    if (lt != std::string_view::npos) return Emit(token, XmlToken::Kind::Text, pos_ + lt);
    if (finished_) return Emit(token, XmlToken::Kind::Text, buffer_.size());
    if (rest.size() < (64u << 10)) return Status::NeedMore;
    // A long run of text is passed on in pieces, never splitting a reference.
    std::size_t cut = rest.size();
    const std::size_t amp = rest.rfind('&');
    if (amp != std::string_view::npos && rest.find(';', amp) == std::string_view::npos) cut = amp;
    if (cut == 0) return more();
    return Emit(token, XmlToken::Kind::Text, pos_ + cut);
  }

  if (rest.size() >= 2 && (rest[1] == '?' || rest[1] == '!')) return NextMarkup(token, rest);
  // A tag: its name, then its end past any quoted values.
  const bool endTag = rest.size() > 1 && rest[1] == '/';
  const std::size_t nameBegin = endTag ? 2 : 1;
  std::size_t nameEnd = nameBegin;
  while (nameEnd < rest.size() && IsNameChar(rest[nameEnd])) ++nameEnd;
  const std::size_t end = TagEndFrom(rest, nameEnd);
  if (end == std::string_view::npos) return more();
  if (nameEnd == nameBegin) return Status::Error;
  XmlToken::Kind kind = XmlToken::Kind::StartTag;
  if (endTag) {
    kind = XmlToken::Kind::EndTag;
    for (std::size_t i = nameEnd; i + 1 < end; ++i)
      if (!IsSpace(rest[i])) return Status::Error;
  } else if (rest[end - 2] == '/') {
    kind = XmlToken::Kind::EmptyTag;
  }
  Emit(token, kind, pos_ + end);
  token.name = token.bytes.substr(nameBegin, nameEnd - nameBegin);
  return Status::Token;
}

XmlTokenizer::Status XmlTokenizer::NextMarkup(XmlToken& token, std::string_view rest) {
  const auto more = [&]() {
    return finished_ || rest.size() > kMaxToken ? Status::Error : Status::NeedMore;
  };
  const auto delimited = [&](std::string_view open, std::string_view close, XmlToken::Kind kind) {
    const std::size_t at = rest.find(close, open.size());
    if (at == std::string_view::npos) return more();
    return Emit(token, kind, pos_ + at + close.size());
  };
  // Too short to tell a comment, CDATA or DOCTYPE from one another.
  if (rest.size() < 9 && !finished_ && rest[1] == '!') return Status::NeedMore;
  if (rest.starts_with("<?")) return delimited("<?", "?>", XmlToken::Kind::Instruction);
  if (rest.starts_with("<!--")) return delimited("<!--", "-->", XmlToken::Kind::Comment);
  if (rest.starts_with("<![CDATA[")) return delimited("<![CDATA[", "]]>", XmlToken::Kind::CData);
  const std::size_t end = TagEnd(rest);
  if (end == std::string_view::npos) return more();
  return Emit(token, XmlToken::Kind::Doctype, pos_ + end);
}

XmlTokenizer::Skip XmlTokenizer::SkipToElement(std::string_view qname,
                                               std::initializer_list<std::string_view> stops,
                                               std::string_view* skipped) {
  std::size_t distance = 0;
  const Skip found = FindElement(qname, stops, &distance);
  if (found != Skip::Skipped) return found;
  *skipped = std::string_view(buffer_).substr(pos_, distance);
  pos_ += distance;
  return Skip::Skipped;
}

XmlTokenizer::Skip XmlTokenizer::FindElement(std::string_view qname,
                                             std::initializer_list<std::string_view> stops,
                                             std::size_t* distance) const {
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  // The first "<qname" followed by a character that ends a name.
  std::string needle = "<";
  needle += qname;
  std::size_t found = std::string_view::npos;
  for (std::size_t at = 0;;) {
    const std::size_t hit = Find(rest, needle, at);
    if (hit == std::string_view::npos || hit + needle.size() >= rest.size()) break;
    const char after = rest[hit + needle.size()];
    if (IsSpace(after) || after == '/' || after == '>') {
      found = hit;
      break;
    }
    at = hit + 1;
  }
  if (found == std::string_view::npos) {
    // Nothing is passed over until the match is in the buffer, so a refusal leaves the
    // input where it was; content too long to hold is refused.
    return finished_ || rest.size() > kMaxToken ? Skip::Refused : Skip::NeedMore;
  }
  if (HoldsStop(found, stops)) return Skip::Refused;
  *distance = found;
  return Skip::Skipped;
}

bool XmlTokenizer::HoldsStop(std::size_t size,
                             std::initializer_list<std::string_view> stops) const {
  const std::uint64_t from = erased_ + pos_;
  const bool same = clear_.stops.size() == stops.size() &&
                    std::equal(stops.begin(), stops.end(), clear_.stops.begin());
  if (same && from + size <= clear_.to) return false;
  // A few times the span ahead, looked through once: a span from here holds a stop whole
  // exactly when it reaches the earliest end of a stop found from here on. (No further:
  // where every row holds a stop, each look starts anew.)
  const std::string_view ahead = std::string_view(buffer_).substr(pos_, 4 * size);
  std::uint64_t clearTo = from + ahead.size();
  for (const std::string_view stop : stops)
    if (const std::size_t at = Find(ahead, stop, 0); at != std::string_view::npos)
      clearTo = std::min<std::uint64_t>(clearTo, from + at + stop.size() - 1);
  if (!same) clear_.stops.assign(stops.begin(), stops.end());
  clear_.to = clearTo;
  return from + size > clearTo;
}

std::optional<std::string_view> FindAttribute(const XmlToken& tag, std::string_view local) {
  if (!tag.IsOpen()) return std::nullopt;
  std::optional<std::string_view> found;
  ParseAttributes(tag, [&](const Attribute& a) {
    if (!IsNamed(a.name, local)) return false;
    found = a.value;
    return true;
  });
  return found;
}

bool IsWellFormedTag(const XmlToken& tag) {
  std::optional<std::string_view> unused;
  return IsWellFormedTag(tag, {}, &unused);
}

bool IsWellFormedTag(const XmlToken& tag, std::string_view local,
                     std::optional<std::string_view>* value) {
  value->reset();
  if (!tag.IsOpen()) return true;
  // The names met so far, for the check that none comes twice: a tag has a handful, so
  // they are kept on the stack and compared one by one.
  constexpr std::size_t kHeld = 16;
  std::array<std::string_view, kHeld> held;
  std::vector<std::string_view> more;  // past kHeld, which sheets hardly have
  std::size_t count = 0;
  bool sound = true;
  const bool parsed = ParseAttributes(tag, [&](const Attribute& a) {
    const auto seen = [&](std::string_view name) { return name == a.name; };
    if (!IsSoundValue(a.value) ||
        std::any_of(held.begin(), held.begin() + std::min(count, kHeld), seen) ||
        std::any_of(more.begin(), more.end(), seen))
      return !(sound = false);
    if (count < kHeld)
      held[count] = a.name;
    else
      more.push_back(a.name);
    ++count;
    if (!local.empty() && !*value && IsNamed(a.name, local)) *value = a.value;
    return false;
  });
  return parsed && sound;
}

std::string WithAttribute(const XmlToken& tag, std::string_view local, std::string_view qualified,
                          std::string_view value) {
  std::vector<Attribute> attrs;
  const std::string_view s = tag.bytes;
  if (ParseAttributes(tag, [&](const Attribute& a) { return attrs.push_back(a), false; })) {
    for (const Attribute& a : attrs) {
      if (IsNamed(a.name, local)) {
        std::string out(s.substr(0, a.valueBegin));
        out += value;
        out += s.substr(a.valueBegin + a.value.size());
        return out;
      }
    }
  }
  const std::size_t tail = tag.kind == XmlToken::Kind::EmptyTag ? 2 : 1;
  std::string out(s.substr(0, s.size() - tail));
  out += ' ';
  out += qualified;
  out += "=\"";
  out += value;
  out += '"';
  out += s.substr(s.size() - tail);
  return out;
}

}  // namespace tessaly::workbook::xlsx
