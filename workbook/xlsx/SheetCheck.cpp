#include "workbook/xlsx/SheetCheck.h"

#include <algorithm>
#include <string>
#include <vector>

#include "workbook/xlsx/SheetWalker.h"
#include "workbook/xlsx/SheetXml.h"
#include "workbook/xlsx/XmlText.h"
#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {

struct SheetChecker::State {
  explicit State(std::vector<std::uint32_t> rows) : writtenRows(std::move(rows)) {
    std::sort(writtenRows.begin(), writtenRows.end());
  }
  std::vector<std::uint32_t> writtenRows;
  bool inWrittenRow = false;
  XmlTokenizer tokenizer;
  SheetWalker walker;
  std::vector<std::string> open;  // names of the open elements
  bool rootSeen = false;
  SheetPosition pos;
  bool failed = false;

  bool Check(const XmlToken& t);
  bool CheckTag(const XmlToken& t);
  bool Drain();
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
      if (open.empty() || open.back() != t.name) return false;
      open.pop_back();
      walker.Step(t);
      return true;
    case XmlToken::Kind::StartTag:
    case XmlToken::Kind::EmptyTag:
      return CheckTag(t);
  }
  return false;
}

bool SheetChecker::State::CheckTag(const XmlToken& t) {
  std::optional<std::string_view> r;
  if (!IsWellFormedTag(t, "r", &r)) return false;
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
  if (t.kind == XmlToken::Kind::StartTag) {
    if (open.size() >= 256) return false;
    open.emplace_back(t.name);
  }
  return true;
}

bool SheetChecker::State::Drain() {
  XmlToken t;
  while (!failed) {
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

SheetChecker::SheetChecker(std::vector<std::uint32_t> writtenRows)
    : state_(std::make_unique<State>(std::move(writtenRows))) {}
SheetChecker::~SheetChecker() = default;

bool SheetChecker::Feed(std::string_view bytes) {
  if (state_->failed) return false;
  state_->tokenizer.Append(bytes);
  return state_->Drain();
}

bool SheetChecker::Finish() {
  if (state_->failed) return false;
  state_->tokenizer.Finish();
  return state_->Drain() && state_->rootSeen && state_->open.empty() &&
         state_->walker.SheetDataSeen();
}

}  // namespace tessaly::workbook::xlsx
