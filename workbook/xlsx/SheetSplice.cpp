#include "workbook/xlsx/SheetSplice.h"

#include <algorithm>

#include "workbook/xlsx/ChunkWorker.h"
#include "workbook/xlsx/SheetXml.h"
#include "workbook/xlsx/XmlText.h"
#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kFlushAt = 256u << 10;

std::string RangeText(const std::pair<CellRef, CellRef>& range) {
  if (range.first == range.second) return FormatCellAddress(range.first);
  return FormatCellAddress(range.first) + ":" + FormatCellAddress(range.second);
}

std::string CellXml(std::string_view prefix, const CellEdit& edit, std::string_view style,
                    std::string_view phonetic) {
  std::string out = "<";
  out += prefix;
  out += "c r=\"" + FormatCellAddress(edit.cell) + "\"";
  if (!style.empty()) out += " s=\"" + std::string(style) + "\"";
  if (!phonetic.empty()) out += " ph=\"" + std::string(phonetic) + "\"";
  const std::string p(prefix);
  switch (edit.kind) {
    case CellEdit::Kind::Blank:
      return out + "/>";
    case CellEdit::Kind::Number:
      return out + "><" + p + "v>" + edit.value + "</" + p + "v></" + p + "c>";
    case CellEdit::Kind::Text:
      return out + " t=\"inlineStr\"><" + p + "is><" + p + "t xml:space=\"preserve\">" + edit.value + "</" + p +
             "t></" + p + "is></" + p + "c>";
  }
  return out;
}

std::string NewCellXml(std::string_view prefix, const CellEdit& edit) {
  return CellXml(prefix, edit, edit.newCellStyle >= 0 ? std::to_string(edit.newCellStyle) : "", "");
}

// The start tag of an element written as an empty tag (`<row r="2"/>` → `<row r="2">`).
std::string AsStartTag(const XmlToken& empty) {
  return std::string(empty.bytes.substr(0, empty.bytes.size() - 2)) + ">";
}

class Splicer {
 public:
  Splicer(const std::vector<CellEdit>& edits, const ByteSink& sink, const ChangeSink* changes)
      : edits_(edits), sink_(sink), changes_(changes) {}

  bool Run(EntryTokens& tokens);

 private:
  // Written bytes of our own making.
  bool Emit(std::string_view bytes) {
    out_ += bytes;
    generated_ = true;
    return true;
  }
  // Input bytes written through as they are.
  bool Pass(std::string_view bytes) {
    out_ += bytes;
    passed_ += bytes.size();
    return true;
  }
  // A token's replacement, which may be the token itself.
  bool Replace(const XmlToken& t, const std::string& replacement) {
    return replacement == t.bytes ? Pass(t.bytes) : Emit(replacement);
  }
  // Starts a token of `size` input bytes; the one before is finished: reported as a
  // change unless it was passed through whole, then the output flushed when large
  // (only here, so a change is always reported before its bytes go out).
  bool NextToken(std::uint64_t size) {
    const std::uint64_t written = outBefore_ + out_.size();
    if (changes_ && (generated_ || passed_ != consumed_))
      (*changes_)(StreamChange{inPos_, inPos_ + consumed_, tokenOut_, written});
    inPos_ += consumed_;
    tokenOut_ = written;
    consumed_ = size;
    passed_ = 0;
    generated_ = false;
    return out_.size() < kFlushAt || Flush();
  }
  bool Flush() {
    const bool ok = out_.empty() || sink_(out_);
    outBefore_ += out_.size();
    out_.clear();
    return ok;
  }
  // New rows for every edit before row `limit` (0-based; INT64_MAX for all).
  bool EmitRowsBefore(std::int64_t limit, std::string_view prefix);
  // New cells of the current row before column `limit`.
  bool EmitCellsBefore(std::int64_t limit, std::string_view prefix);
  std::string DimensionTag(const XmlToken& t) const;
  std::string RowTag(const XmlToken& t) const;

  const std::vector<CellEdit>& edits_;
  const ByteSink& sink_;
  const ChangeSink* changes_;
  std::string out_;
  std::uint64_t outBefore_ = 0;  // bytes flushed to the sink
  // The token being treated: where it starts in the input and the output, its input
  // bytes (with any passed over after it) and how many of them went out unchanged.
  std::uint64_t inPos_ = 0;
  std::uint64_t tokenOut_ = 0;
  std::uint64_t consumed_ = 0;
  std::uint64_t passed_ = 0;
  bool generated_ = false;
  std::size_t next_ = 0;
  std::size_t rowEnd_ = 0;  // one past the current row's edits
};

bool Splicer::EmitRowsBefore(std::int64_t limit, std::string_view prefix) {
  while (next_ < edits_.size() && edits_[next_].cell.row < limit) {
    const std::uint32_t row = edits_[next_].cell.row;
    std::string xml = "<" + std::string(prefix) + "row r=\"" + std::to_string(row + 1) + "\">";
    for (; next_ < edits_.size() && edits_[next_].cell.row == row; ++next_) xml += NewCellXml(prefix, edits_[next_]);
    xml += "</" + std::string(prefix) + "row>";
    if (!Emit(xml)) return false;
  }
  return true;
}

bool Splicer::EmitCellsBefore(std::int64_t limit, std::string_view prefix) {
  for (; next_ < rowEnd_ && edits_[next_].cell.column < limit; ++next_)
    if (!Emit(NewCellXml(prefix, edits_[next_]))) return false;
  return true;
}

std::string Splicer::DimensionTag(const XmlToken& t) const {
  const auto ref = FindAttribute(t, "ref");
  auto range = ref ? ParseRange(*ref) : std::nullopt;
  if (!range) return std::string(t.bytes);
  bool changed = false;
  for (const CellEdit& e : edits_) {
    if (e.kind == CellEdit::Kind::Blank) continue;
    const auto widen = [&](std::uint32_t& v, std::uint32_t to, bool lower) {
      if (lower ? to < v : to > v) v = to, changed = true;
    };
    widen(range->first.row, e.cell.row, true);
    widen(range->first.column, e.cell.column, true);
    widen(range->second.row, e.cell.row, false);
    widen(range->second.column, e.cell.column, false);
  }
  return changed ? WithAttribute(t, "ref", "ref", RangeText(*range)) : std::string(t.bytes);
}

// The row's start tag with `spans` widened over the columns written in it.
std::string Splicer::RowTag(const XmlToken& t) const {
  const auto spans = FindAttribute(t, "spans");
  const std::string tag = t.kind == XmlToken::Kind::EmptyTag ? AsStartTag(t) : std::string(t.bytes);
  if (!spans) return tag;
  std::uint32_t low = UINT32_MAX, high = 0;
  std::string_view rest = *spans;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view item = rest.substr(0, space);
    const std::size_t colon = item.find(':');
    const auto a = ParseUnsigned(item.substr(0, colon));
    const auto b = colon == std::string_view::npos ? a : ParseUnsigned(item.substr(colon + 1));
    if (!a || !b) return tag;  // not a form to widen safely
    low = std::min({low, *a, *b});
    high = std::max({high, *a, *b});
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  if (high == 0) return tag;
  const std::uint32_t oldLow = low, oldHigh = high;
  for (std::size_t i = next_; i < rowEnd_; ++i) {
    low = std::min(low, edits_[i].cell.column + 1);
    high = std::max(high, edits_[i].cell.column + 1);
  }
  if (low == oldLow && high == oldHigh) return tag;
  XmlTokenizer tok;
  tok.Append(tag);
  tok.Finish();
  XmlToken start;
  if (tok.Next(start) != XmlTokenizer::Status::Token) return tag;
  return WithAttribute(start, "spans", "spans", std::to_string(low) + ":" + std::to_string(high));
}

bool Splicer::Run(EntryTokens& tokens) {
  XmlToken t;
  int depth = 0;
  int sheetDataDepth = -1;
  bool sheetDataDone = false;
  bool inEditedRow = false;
  std::string rowPrefix;
  std::string sheetPrefix;
  SheetPosition pos;
  int skipDepth = 0;  // inside a cell being replaced
  while (true) {
    const XmlTokenizer::Status st = tokens.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return false;
    if (!NextToken(t.bytes.size())) return false;
    if (skipDepth > 0) {
      if (t.kind == XmlToken::Kind::StartTag) ++skipDepth;
      if (t.kind == XmlToken::Kind::EndTag) --skipDepth;
      continue;
    }
    const std::string_view name = t.LocalName();
    if (t.IsOpen() && depth == 1 && !sheetDataDone && name == "dimension") {
      if (!Replace(t, DimensionTag(t))) return false;
      continue;
    }
    if (t.IsOpen() && depth == 1 && !sheetDataDone && name == "sheetData") {
      sheetPrefix = std::string(t.Prefix());
      if (t.kind == XmlToken::Kind::EmptyTag) {
        if (!Emit(AsStartTag(t)) || !EmitRowsBefore(INT64_MAX, sheetPrefix) ||
            !Emit("</" + sheetPrefix + "sheetData>"))
          return false;
        sheetDataDone = true;
        continue;
      }
      sheetDataDepth = depth + 1;
    } else if (t.IsOpen() && depth == sheetDataDepth && name == "row") {
      if (!pos.EnterRow(t) || !EmitRowsBefore(pos.row, sheetPrefix)) return false;
      if (next_ < edits_.size() && edits_[next_].cell.row == pos.row) {
        rowEnd_ = next_;
        while (rowEnd_ < edits_.size() && edits_[rowEnd_].cell.row == pos.row) ++rowEnd_;
        rowPrefix = std::string(t.Prefix());
        if (!Replace(t, RowTag(t))) return false;
        if (t.kind == XmlToken::Kind::EmptyTag) {
          if (!EmitCellsBefore(INT64_MAX, rowPrefix) || !Emit("</" + rowPrefix + "row>")) return false;
        } else {
          inEditedRow = true;
          ++depth;
        }
        continue;
      }
      if (t.kind == XmlToken::Kind::StartTag) {
        // A row without edits is passed through as it stands, unless it holds markup
        // that may hide tags.
        const std::string rowName(t.name);
        if (!Pass(t.bytes)) return false;
        std::string_view passed;
        if (tokens.SkipToElement(rowName, {"<!", "<?", "sheetData"}, &passed) == XmlTokenizer::Skip::Skipped) {
          consumed_ += passed.size();
          if (!Pass(passed)) return false;
        } else {
          ++depth;
        }
        continue;
      }
    } else if (t.IsOpen() && depth == sheetDataDepth + 1 && name == "c") {
      if (!pos.EnterCell(t)) return false;
      if (inEditedRow) {
        if (!EmitCellsBefore(pos.column, rowPrefix)) return false;
        if (next_ < rowEnd_ && edits_[next_].cell.column == pos.column) {
          const std::string style(FindAttribute(t, "s").value_or(""));
          const std::string phonetic(FindAttribute(t, "ph").value_or(""));
          if (!Emit(CellXml(t.Prefix(), edits_[next_], style, phonetic))) return false;
          ++next_;
          if (t.kind == XmlToken::Kind::StartTag) skipDepth = 1;
          continue;
        }
      }
    } else if (t.kind == XmlToken::Kind::EndTag && inEditedRow && depth == sheetDataDepth + 1) {
      if (!EmitCellsBefore(INT64_MAX, rowPrefix)) return false;
      inEditedRow = false;
    } else if (t.kind == XmlToken::Kind::EndTag && depth == sheetDataDepth) {
      if (!EmitRowsBefore(INT64_MAX, sheetPrefix)) return false;
      sheetDataDepth = -1;
      sheetDataDone = true;
    }
    if (t.kind == XmlToken::Kind::StartTag) ++depth;
    if (t.kind == XmlToken::Kind::EndTag) --depth;
    if (!Pass(t.bytes)) return false;
  }
  return sheetDataDone && next_ == edits_.size() && NextToken(0) && Flush();
}

}  // namespace

bool SpliceSheet(const ZipArchive& archive, const ZipEntry& sheet, const std::vector<CellEdit>& edits,
                 const ByteSink& out, const ChangeSink* changes) {
  for (std::size_t i = 1; i < edits.size(); ++i) {
    const CellRef a = edits[i - 1].cell, b = edits[i].cell;
    if (a.row > b.row || (a.row == b.row && a.column >= b.column)) return false;
  }
  EntryTokens tokens(archive, sheet);
  Splicer splicer(edits, out, changes);
  return splicer.Run(tokens);
}

Outcome SpliceSheetChecked(const ZipArchive& archive, const ZipEntry& sheet, const std::vector<CellEdit>& edits,
                           const ByteSink& out, const ChangeSink* changes) {
  SheetChecker checker;
  ChunkWorker checking([&](std::string_view bytes) { return checker.Feed(bytes); });
  bool checkRefused = false;
  const ByteSink sink = [&](std::string_view bytes) {
    if (!checking.Push(bytes)) return checkRefused = true, false;
    return out(bytes);
  };
  const bool spliced = SpliceSheet(archive, sheet, edits, sink, changes);
  if (!spliced && !checkRefused) return Error::Make(ErrorCode::Damaged, "sheet cannot be spliced");
  if (!checking.Finish() || !checker.Finish())
    return Error::Make(ErrorCode::CheckFailed, "written sheet is not well-formed or out of order");
  return {};
}

struct SheetChecker::State {
  XmlTokenizer tokenizer;
  std::vector<std::string> open;  // names of the open elements
  bool rootSeen = false;
  bool sheetDataSeen = false;
  std::size_t sheetDataDepth = 0;  // depth of <row> elements, 0 outside sheetData
  SheetPosition pos;
  bool failed = false;

  bool Check(const XmlToken& t);
  bool Drain();
};

bool SheetChecker::State::Check(const XmlToken& t) {
  switch (t.kind) {
    case XmlToken::Kind::Doctype:
      return false;
    case XmlToken::Kind::Text:
      if (open.empty()) {
        std::string_view text = t.bytes;
        if (!rootSeen && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // byte order mark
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
      if (open.size() + 1 == sheetDataDepth) sheetDataDepth = 0;
      return true;
    case XmlToken::Kind::StartTag:
    case XmlToken::Kind::EmptyTag:
      break;
  }
  std::optional<std::string_view> r;
  if (!IsWellFormedTag(t, "r", &r)) return false;
  if (open.empty()) {
    if (rootSeen) return false;
    rootSeen = true;
  }
  const std::string_view name = t.LocalName();
  if (open.size() == 1 && name == "sheetData") {
    if (sheetDataSeen) return false;
    sheetDataSeen = true;
    if (t.kind == XmlToken::Kind::StartTag) sheetDataDepth = 2;
  } else if (sheetDataDepth != 0 && open.size() == sheetDataDepth) {
    if (name != "row" || !pos.EnterRowAt(r)) return false;
  } else if (sheetDataDepth != 0 && open.size() == sheetDataDepth + 1 && name == "c") {
    if (!pos.EnterCellAt(r)) return false;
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

SheetChecker::SheetChecker() : state_(std::make_unique<State>()) {}
SheetChecker::~SheetChecker() = default;

bool SheetChecker::Feed(std::string_view bytes) {
  if (state_->failed) return false;
  state_->tokenizer.Append(bytes);
  return state_->Drain();
}

bool SheetChecker::Finish() {
  if (state_->failed) return false;
  state_->tokenizer.Finish();
  return state_->Drain() && state_->rootSeen && state_->open.empty() && state_->sheetDataSeen;
}

}  // namespace tessaly::workbook::xlsx
