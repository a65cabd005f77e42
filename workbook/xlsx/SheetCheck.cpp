#include "workbook/xlsx/SheetCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "workbook/xlsx/CommonCell.h"
#include "workbook/xlsx/FindBytes.h"
#include "workbook/xlsx/SheetWalker.h"
#include "workbook/xlsx/SheetXml.h"
#include "workbook/xlsx/XmlText.h"
#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {
namespace {

bool IsSpace(char c) { return IsXmlSpace(c); }
bool IsNameChar(char c) { return IsXmlNameChar(c); }

// The end of the name starting at `from` in `s`.
std::size_t NameEnd(std::string_view s, std::size_t from) {
  while (from < s.size() && IsNameChar(s[from])) ++from;
  return from;
}

// Whether `name` is the attribute `r` (any prefix but a namespace declaration's).
bool IsR(std::string_view name) {
  if (name == "r") return true;
  return name.ends_with(":r") && name.find(':') == name.size() - 2 && !name.starts_with("xmlns");
}

// Where the text starting at `from` ends (at a `<`, or npos when `s` ends first), and
// whether it holds a `&`.
std::size_t TextEnd(std::string_view s, std::size_t from, bool* reference) {
  for (std::size_t i = FindAny<2>(s, from, {'<', '&'}); i != std::string_view::npos;
       i = FindAny<2>(s, i + 1, {'<', '&'})) {
    if (s[i] == '<') return i;
    *reference = true;
  }
  return std::string_view::npos;
}

// Whether `a` and `b`, a few bytes each, are the same (a loop, as a call of memcmp costs
// more than such a compare).
bool SameName(const char* a, const char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The names of the open elements, at most kMaxDepth of them: one after the other in one
// buffer, rather than a string each, as this runs for every tag of a sheet.
class OpenElements {
 public:
  static constexpr std::size_t kMaxDepth = 256;
  bool empty() const { return depth_ == 0; }
  std::size_t size() const { return depth_; }
  std::string_view Top() const {
    return std::string_view(names_.data() + begins_[depth_ - 1], used_ - begins_[depth_ - 1]);
  }
  // False when the elements would nest deeper than kMaxDepth.
  bool Push(std::string_view name) {
    if (depth_ == kMaxDepth) return false;
    if (used_ + name.size() > names_.size())
      names_.resize(std::max(2 * names_.size(), used_ + name.size()));
    for (std::size_t i = 0; i < name.size(); ++i) names_[used_ + i] = name[i];
    begins_[depth_++] = used_;
    used_ += name.size();
    return true;
  }
  void Pop() { used_ = begins_[--depth_]; }

 private:
  std::vector<char> names_ = std::vector<char>(1024);
  std::size_t used_ = 0;
  std::array<std::size_t, kMaxDepth> begins_;
  std::size_t depth_ = 0;
};

}  // namespace

struct SheetChecker::State {
  State(std::vector<std::uint32_t> rows, Reading how) : writtenRows(std::move(rows)), reading(how) {
    std::sort(writtenRows.begin(), writtenRows.end());
  }
  std::vector<std::uint32_t> writtenRows;
  Reading reading;
  bool inWrittenRow = false;
  XmlTokenizer tokenizer;
  SheetWalker walker;
  OpenElements open;
  bool rootSeen = false;
  SheetPosition pos;
  bool failed = false;

  bool Check(const XmlToken& t);
  bool CheckEnd(const XmlToken& t);
  // A start or empty tag whose attributes are known to be well formed, `r` the value of
  // its attribute `r`.
  bool CheckTag(const XmlToken& t, std::optional<std::string_view> r);
  std::size_t ScanCommon(std::string_view s);
  std::size_t ScanCell(std::string_view s, std::size_t at);
  std::size_t ScanTag(std::string_view s, std::size_t at);
  std::size_t ScanCellValue(std::string_view s, std::size_t at);
  bool Drain();
  std::size_t JoinCutToken(std::string_view bytes);
};

bool SheetChecker::State::Check(const XmlToken& t) {
  switch (t.kind) {
    case XmlToken::Kind::Doctype:
      return false;
    case XmlToken::Kind::Text:
      if (open.empty()) {
        std::string_view text = t.bytes;
        if (!rootSeen && text.starts_with("\xEF\xBB\xBF"))
          text.remove_prefix(3);  // byte order mark
        return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
      }
      return HasValidEntities(t.bytes);
    case XmlToken::Kind::CData:
      return !open.empty();
    case XmlToken::Kind::Comment:
    case XmlToken::Kind::Instruction:
      return true;
    case XmlToken::Kind::EndTag:
      return CheckEnd(t);
    case XmlToken::Kind::StartTag:
    case XmlToken::Kind::EmptyTag: {
      std::optional<std::string_view> r;
      return IsWellFormedTag(t, "r", &r) && CheckTag(t, r);
    }
  }
  return false;
}

bool SheetChecker::State::CheckEnd(const XmlToken& t) {
  if (open.empty() || open.Top() != t.name) return false;
  open.Pop();
  walker.Step(t);
  return true;
}

bool SheetChecker::State::CheckTag(const XmlToken& t, std::optional<std::string_view> r) {
  if (open.empty()) {
    if (rootSeen) return false;
    rootSeen = true;
  }
  switch (walker.Step(t)) {
    case SheetPlace::SheetDataAgain:
    case SheetPlace::NotRowTag:
      return false;
    case SheetPlace::RowTag:
      if (!pos.EnterRowAt(r)) return false;
      inWrittenRow = std::binary_search(writtenRows.begin(), writtenRows.end(),
                                        static_cast<std::uint32_t>(pos.row));
      break;
    case SheetPlace::CellTag:
      if (!(inWrittenRow ? pos.EnterCellAt(r) : pos.EnterCellOfAnyRowAt(r))) return false;
      break;
    default:
      break;
  }
  return t.kind != XmlToken::Kind::StartTag || open.Push(t.name);
}

// The tokens of a sheet's common forms are read and checked straight from the bytes,
// without the tokenizer's general path: text inside the root, end tags, and tags whose
// attributes are written `name="value"` one space or more apart. Anything else, and a
// token the bytes cut, is left to the tokenizer and Check (which hold it to the same
// rules): the bytes before it are consumed. Sets `failed` on a refusal.
std::size_t SheetChecker::State::ScanCommon(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !failed) {
    if (s[i] != '<') {
      if (open.empty()) return i;  // outside the root: only white space may stand there
      bool reference = false;
      const std::size_t end = TextEnd(s, i, &reference);
      if (end == std::string_view::npos) return i;
      failed = reference && !HasValidEntities(s.substr(i, end - i));
      i = end;
      continue;
    }
    if (i + 1 >= s.size() || s[i + 1] == '?' || s[i + 1] == '!') return i;
    if (s[i + 1] == '/') {
      // Mostly the end of the element open last, written without white space.
      if (!open.empty()) {
        const std::string_view top = open.Top();
        const std::size_t close = i + 2 + top.size();
        if (close < s.size() && s[close] == '>' &&
            SameName(top.data(), s.data() + i + 2, top.size())) {
          const XmlToken t{XmlToken::Kind::EndTag, s.substr(i, close + 1 - i),
                           s.substr(i + 2, top.size())};
          open.Pop();
          walker.Step(t);
          i = close + 1;
          continue;
        }
      }
      const std::size_t nameEnd = NameEnd(s, i + 2);
      std::size_t j = nameEnd;
      while (j < s.size() && IsSpace(s[j])) ++j;
      if (nameEnd == i + 2 || j >= s.size() || s[j] != '>') return i;
      const XmlToken t{XmlToken::Kind::EndTag, s.substr(i, j + 1 - i),
                       s.substr(i + 2, nameEnd - i - 2)};
      failed = !CheckEnd(t);
      i = j + 1;
      continue;
    }
    if (walker.DirectlyInRow()) {
      const std::size_t end = ScanCell(s, i);
      if (end != i) {
        i = end;
        continue;
      }
    } else if (walker.DirectlyInCell()) {
      const std::size_t end = ScanCellValue(s, i);
      if (end != i) {
        i = end;
        continue;
      }
    }
    const std::size_t end = ScanTag(s, i);
    if (end == i) return i;
    i = end;
  }
  return i;
}

// Directly in a row: the cell element at `s[at]` when it is of the common form
// (ReadCommonCell), checked at once; its end, or the end of its tag when only the tag is
// of that form, or `at` when neither is. Token by token, a whole element of that form
// would open and close again, changing no place or depth the check looks at: only the
// cell's position is checked.
std::size_t SheetChecker::State::ScanCell(std::string_view s, std::size_t at) {
  const CommonCell cell = ReadCommonCell(s, at);
  if (cell.tagEnd == 0) return at;
  const std::optional<std::string_view> r =
      cell.hasRef ? std::optional<std::string_view>(cell.rawRef) : std::nullopt;
  if (cell.end == 0) {
    const XmlToken t{XmlToken::Kind::StartTag, s.substr(at, cell.tagEnd - at), s.substr(at + 1, 1)};
    failed = !CheckTag(t, r);
    return cell.tagEnd;
  }
  failed = !(cell.hasRef ? pos.EnterCellRef(cell.ref, !inWrittenRow) : pos.EnterCellAt(r));
  return cell.end;
}

// Directly in a cell: the rest of it when it is one of the usual forms, `<v>text</v></c>`
// or `<is><t>text</t></is></c>`, checked at once; its end, or `at` when the bytes hold
// something else or are cut. Token by token, the children would be tags without
// attributes that open and close again inside the cell, changing no place or depth the
// check looks at: only their text and the cell's end tag are checked.
std::size_t SheetChecker::State::ScanCellValue(std::string_view s, std::size_t at) {
  static constexpr std::string_view kForms[][2] = {{"<v>", "</v></"}, {"<is><t>", "</t></is></"}};
  // At `at`, the bytes of `text`.
  const auto holds = [&](std::size_t from, std::string_view text) {
    return from + text.size() <= s.size() && SameName(s.data() + from, text.data(), text.size());
  };
  for (const auto& [start, end] : kForms) {
    if (!holds(at, start)) continue;
    bool reference = false;
    const std::size_t textEnd = TextEnd(s, at + start.size(), &reference);
    const std::string_view cell = open.Top();
    const std::size_t close = textEnd + end.size() + cell.size();
    if (textEnd == std::string_view::npos || close >= s.size() || s[close] != '>' ||
        !holds(textEnd, end) || !holds(textEnd + end.size(), cell))
      return at;
    const std::string_view text = s.substr(at + start.size(), textEnd - at - start.size());
    if (reference && !HasValidEntities(text)) return at;  // refused token by token
    const std::size_t cellEnd = close - cell.size() - 2;  // its `</`
    failed = !CheckEnd(XmlToken{XmlToken::Kind::EndTag, s.substr(cellEnd, close + 1 - cellEnd),
                                s.substr(cellEnd + 2, cell.size())});
    return close + 1;
  }
  return at;
}

// A start or empty tag at `s[at]` in the common form, checked; its end, or `at` when
// it is not in that form or not whole in `s`.
std::size_t SheetChecker::State::ScanTag(std::string_view s, std::size_t at) {
  // The first `>` after the `<` ends the tag unless a value holds one (such a tag goes
  // the general way): every look below stops there at the latest, so none needs to
  // watch the end of the bytes.
  const std::size_t gtAt = FindAny<1>(s, at + 1, {'>'});
  if (gtAt == std::string_view::npos) return at;
  const char* const gt = s.data() + gtAt;
  const char* const nameBegin = s.data() + at + 1;
  const char* p = nameBegin;
  while (IsNameChar(*p)) ++p;
  if (p == nameBegin) return at;
  const std::string_view name(nameBegin, static_cast<std::size_t>(p - nameBegin));
  // The attribute names so far, for the check that none comes twice.
  constexpr std::size_t kHeld = 12;  // more attributes go the general way
  std::string_view names[kHeld];
  std::size_t count = 0;
  std::optional<std::string_view> r;
  while (true) {
    const char* q = p;
    while (IsSpace(*q)) ++q;
    if (q == gt || (*q == '/' && q + 1 == gt)) {
      const XmlToken t{q == gt ? XmlToken::Kind::StartTag : XmlToken::Kind::EmptyTag,
                       s.substr(at, gtAt + 1 - at), name};
      failed = !CheckTag(t, r);
      return gtAt + 1;
    }
    // An attribute, apart from what is before it.
    if (q == p || count == kHeld) return at;
    const char* const attributeBegin = q;
    while (IsNameChar(*q)) ++q;
    if (q == attributeBegin || *q != '=' || (q[1] != '"' && q[1] != '\'')) return at;
    const char quote = q[1];
    const char* const valueBegin = q + 2;
    bool reference = false;
    std::size_t valueEnd = static_cast<std::size_t>(valueBegin - s.data());
    for (;; ++valueEnd) {
      valueEnd = FindAny<4>(s, valueEnd, {quote, '>', '<', '&'});  // found by `gt` at the latest
      if (s[valueEnd] != '&') break;
      reference = true;
    }
    if (s[valueEnd] != quote) return at;  // `<` is refused the general way, `>` read
    const char* const v = s.data() + valueEnd;
    const std::string_view attribute(attributeBegin, static_cast<std::size_t>(q - attributeBegin));
    const std::string_view value(valueBegin, static_cast<std::size_t>(v - valueBegin));
    if (reference && !HasValidEntities(value)) return at;  // refused the general way
    for (std::size_t n = 0; n < count; ++n)
      if (names[n].size() == attribute.size() &&
          SameName(names[n].data(), attribute.data(), attribute.size()))
        return at;  // likewise
    names[count++] = attribute;
    if (!r && IsR(attribute)) r = value;
    p = v + 1;
  }
}

bool SheetChecker::State::Drain() {
  XmlToken t;
  while (!failed) {
    if (reading == Reading::Fast) tokenizer.Pass(ScanCommon(tokenizer.Unread()));
    if (failed) break;
    switch (tokenizer.Next(t)) {
      case XmlTokenizer::Status::Token:
        if (!Check(t)) failed = true;
        break;
      case XmlTokenizer::Status::NeedMore:
      case XmlTokenizer::Status::End:
        return true;
      case XmlTokenizer::Status::Error:
        failed = true;
        break;
    }
  }
  return false;
}

// A short token the last piece cut, held by the tokenizer, is finished with a copy of the
// start of `bytes` alone, so that the rest of the piece is read where it stands; how many
// bytes of it were taken. (Cut elsewhere, the same bytes give the same checks.)
std::size_t SheetChecker::State::JoinCutToken(std::string_view bytes) {
  constexpr std::size_t kJoined = 4096;
  const std::size_t held = tokenizer.Unread().size();
  if (held == 0 || held >= kJoined) return 0;
  const std::size_t joined = std::min(bytes.size(), kJoined);
  tokenizer.Append(bytes.substr(0, joined));
  if (!Drain()) return joined;  // failed
  const std::size_t left = tokenizer.Unread().size();
  if (left > joined) return joined;  // still the token held before: the tokenizer reads on
  tokenizer.Pass(left);
  return joined - left;
}

SheetChecker::SheetChecker(std::vector<std::uint32_t> writtenRows, Reading reading)
    : state_(std::make_unique<State>(std::move(writtenRows), reading)) {}
SheetChecker::~SheetChecker() = default;

bool SheetChecker::Feed(std::string_view bytes) {
  State& state = *state_;
  if (state.failed) return false;
  if (state.reading == Reading::Fast) bytes.remove_prefix(state.JoinCutToken(bytes));
  if (state.failed) return false;
  // With nothing held back, the common tokens are read from the piece where it stands,
  // and only the rest is copied into the tokenizer.
  if (state.reading == Reading::Fast && state.tokenizer.Unread().empty()) {
    bytes.remove_prefix(state.ScanCommon(bytes));
    if (state.failed) return false;
  }
  state.tokenizer.Append(bytes);
  return state.Drain();
}

bool SheetChecker::Finish() {
  if (state_->failed) return false;
  state_->tokenizer.Finish();
  return state_->Drain() && state_->rootSeen && state_->open.empty() &&
         state_->walker.SheetDataSeen();
}

}  // namespace tessaly::workbook::xlsx
