#include "workbook/xlsx/SheetSplice.h"

#include <algorithm>

#include "workbook/xlsx/SheetWalker.h"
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
  if (edit.kind == CellEdit::Kind::Stored) return edit.value;
  if (edit.kind == CellEdit::Kind::Remove) return {};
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
      return out + " t=\"inlineStr\"><" + p + "is><" + p + "t xml:space=\"preserve\">" +
             edit.value + "</" + p + "t></" + p + "is></" + p + "c>";
    case CellEdit::Kind::Stored:
    case CellEdit::Kind::Remove:
      break;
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

// The `<dimension>` tag widened over the cells `edits` write.
std::string DimensionTag(const XmlToken& t, const std::vector<CellEdit>& edits) {
  const auto ref = FindAttribute(t, "ref");
  auto range = ref ? ParseRange(*ref) : std::nullopt;
  if (!range) return std::string(t.bytes);
  bool changed = false;
  for (const CellEdit& e : edits) {
    if (e.kind == CellEdit::Kind::Blank || e.kind == CellEdit::Kind::Remove) continue;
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

// A tag on its own, as a token.
std::optional<XmlToken> TagToken(const std::string& tag, XmlTokenizer& tok) {
  tok.Append(tag);
  tok.Finish();
  XmlToken t;
  if (tok.Next(t) != XmlTokenizer::Status::Token) return std::nullopt;
  return t;
}

class Splicer {
 public:
  Splicer(const std::vector<CellEdit>& edits, const ByteSink& sink, const ChangeSink* changes,
          const StopSignal* stop)
      : edits_(edits), sink_(sink), changes_(changes), stop_(stop) {}

  bool Run(EntryTokens& tokens);
  // Run from `from`: the bytes from its block start up to its row go through as they are.
  bool RunFrom(EntryTokens& tokens, const SpliceStart& from);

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
    if (out_.size() < kFlushAt) return true;
    if (!Flush()) return false;
    // Past the last edit every token goes through as it is, so the rest of the output
    // is the rest of the input: the caller may take it from there.
    stopped_ = stop_ && next_ == edits_.size() && !inEditedRow_ && !replacing_ && (*stop_)();
    return true;
  }
  bool Flush() {
    const bool ok = out_.empty() || sink_(out_);
    outBefore_ += out_.size();
    out_.clear();
    return ok;
  }
  // One token, passed through unless it is where an edit goes.
  bool Step(EntryTokens& tokens, const XmlToken& t);
  bool EnterSheetData(const XmlToken& t);
  bool EnterRow(EntryTokens& tokens, const XmlToken& t);
  bool EnterEditedRow(const XmlToken& t);
  bool EnterCell(const XmlToken& t);
  // New rows for every edit before row `limit` (0-based; INT64_MAX for all).
  bool EmitRowsBefore(std::int64_t limit, std::string_view prefix);
  // New cells of the current row before column `limit`.
  bool EmitCellsBefore(std::int64_t limit, std::string_view prefix);
  std::string RowTag(const XmlToken& t) const;

  const std::vector<CellEdit>& edits_;
  const ByteSink& sink_;
  const ChangeSink* changes_;
  const StopSignal* stop_;
  bool stopped_ = false;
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
  SheetWalker walker_;
  SheetPosition pos_;
  std::string sheetPrefix_, rowPrefix_;
  bool inEditedRow_ = false;
  bool replacing_ = false;  // inside a cell being replaced: its tokens are dropped
};

bool Splicer::EmitRowsBefore(std::int64_t limit, std::string_view prefix) {
  while (next_ < edits_.size() && edits_[next_].cell.row < limit) {
    const std::uint32_t row = edits_[next_].cell.row;
    std::string xml = "<" + std::string(prefix) + "row r=\"" + std::to_string(row + 1) + "\">";
    for (; next_ < edits_.size() && edits_[next_].cell.row == row; ++next_)
      xml += NewCellXml(prefix, edits_[next_]);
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
    if (edits_[i].kind == CellEdit::Kind::Remove) continue;
    low = std::min(low, edits_[i].cell.column + 1);
    high = std::max(high, edits_[i].cell.column + 1);
  }
  if (low == oldLow && high == oldHigh) return tag;
  XmlTokenizer tok;
  const auto start = TagToken(tag, tok);
  if (!start) return tag;
  return WithAttribute(*start, "spans", "spans", std::to_string(low) + ":" + std::to_string(high));
}

bool Splicer::Run(EntryTokens& tokens) {
  XmlToken t;
  while (true) {
    const XmlTokenizer::Status st = tokens.Next(t);
    if (st == XmlTokenizer::Status::End) break;
    if (st != XmlTokenizer::Status::Token || t.kind == XmlToken::Kind::Doctype) return false;
    if (!NextToken(t.bytes.size())) return false;
    if (stopped_) return true;
    if (!Step(tokens, t)) return false;
  }
  return walker_.PastSheetData() && next_ == edits_.size() && NextToken(0) && Flush();
}

bool Splicer::RunFrom(EntryTokens& tokens, const SpliceStart& from) {
  const std::uint64_t begin = from.inflate.block.offset;
  if (from.rowOffset < begin) return false;
  // Where the splice from the start stands at that row: inside sheetData, every byte
  // before passed through as it is, no edit made yet.
  inPos_ = tokenOut_ = outBefore_ = begin;
  walker_ = SheetWalker::InsideSheetData();
  pos_.row = static_cast<std::int64_t>(from.row) - 1;
  std::string_view before;
  if (!tokens.Raw(static_cast<std::size_t>(from.rowOffset - begin), &before)) return false;
  return NextToken(before.size()) && Pass(before) && Run(tokens);
}

bool Splicer::Step(EntryTokens& tokens, const XmlToken& t) {
  const int depth = walker_.Depth();
  switch (walker_.Step(t)) {
    case SheetPlace::BeforeSheetData:
      if (depth == 1 && t.IsOpen() && t.LocalName() == "dimension")
        return Replace(t, DimensionTag(t, edits_));
      break;
    case SheetPlace::SheetDataStart:
      return EnterSheetData(t);
    case SheetPlace::RowTag:
      return EnterRow(tokens, t);
    case SheetPlace::CellTag:
      return EnterCell(t);
    case SheetPlace::InCell:
      if (replacing_) return true;
      break;
    case SheetPlace::CellEnd:
      if (replacing_) return replacing_ = false, true;
      break;
    case SheetPlace::RowEnd:
      if (inEditedRow_) {
        if (!EmitCellsBefore(INT64_MAX, rowPrefix_)) return false;
        inEditedRow_ = false;
      }
      break;
    case SheetPlace::SheetDataEnd:
      if (!EmitRowsBefore(INT64_MAX, sheetPrefix_)) return false;
      break;
    default:
      break;
  }
  return Pass(t.bytes);
}

bool Splicer::EnterSheetData(const XmlToken& t) {
  sheetPrefix_ = std::string(t.Prefix());
  if (t.kind == XmlToken::Kind::StartTag) return Pass(t.bytes);
  return Emit(AsStartTag(t)) && EmitRowsBefore(INT64_MAX, sheetPrefix_) &&
         Emit("</" + sheetPrefix_ + "sheetData>");
}

bool Splicer::EnterRow(EntryTokens& tokens, const XmlToken& t) {
  if (!pos_.EnterRow(t) || !EmitRowsBefore(pos_.row, sheetPrefix_)) return false;
  if (next_ < edits_.size() && edits_[next_].cell.row == pos_.row) return EnterEditedRow(t);
  if (!Pass(t.bytes)) return false;
  // A row without edits is passed through as it stands, unless it holds markup that
  // may hide tags.
  std::string_view passed;
  if (t.kind == XmlToken::Kind::StartTag &&
      walker_.SkipRow(tokens, t, {"<!", "<?", "sheetData"}, &passed)) {
    consumed_ += passed.size();
    return Pass(passed);
  }
  return true;
}

bool Splicer::EnterEditedRow(const XmlToken& t) {
  rowEnd_ = next_;
  while (rowEnd_ < edits_.size() && edits_[rowEnd_].cell.row == pos_.row) ++rowEnd_;
  rowPrefix_ = std::string(t.Prefix());
  if (!Replace(t, RowTag(t))) return false;
  if (t.kind == XmlToken::Kind::StartTag) {
    inEditedRow_ = true;
    return true;
  }
  return EmitCellsBefore(INT64_MAX, rowPrefix_) && Emit("</" + rowPrefix_ + "row>");
}

bool Splicer::EnterCell(const XmlToken& t) {
  if (!pos_.EnterCell(t)) return false;
  if (!inEditedRow_) return Pass(t.bytes);
  if (!EmitCellsBefore(pos_.column, rowPrefix_)) return false;
  if (next_ >= rowEnd_ || edits_[next_].cell.column != pos_.column) return Pass(t.bytes);
  const std::string style(FindAttribute(t, "s").value_or(""));
  const std::string phonetic(FindAttribute(t, "ph").value_or(""));
  if (!Emit(CellXml(t.Prefix(), edits_[next_], style, phonetic))) return false;
  ++next_;
  replacing_ = t.kind == XmlToken::Kind::StartTag;
  return true;
}

}  // namespace

bool SpliceSheet(const ZipArchive& archive, const ZipEntry& sheet,
                 const std::vector<CellEdit>& edits, const ByteSink& out, const ChangeSink* changes,
                 const StopSignal* stop, const SpliceStart* from) {
  for (std::size_t i = 1; i < edits.size(); ++i) {
    const CellRef a = edits[i - 1].cell, b = edits[i].cell;
    if (a.row > b.row || (a.row == b.row && a.column >= b.column)) return false;
  }
  // From a start, every edit must lie after its row, where the walk begins.
  if (from && !edits.empty() && edits.front().cell.row <= from->row) return false;
  EntryTokens tokens(archive, sheet, from ? &from->inflate : nullptr);
  Splicer splicer(edits, out, changes, stop);
  return from ? splicer.RunFrom(tokens, *from) : splicer.Run(tokens);
}

bool SpliceWidensDimension(std::string_view tag, const std::vector<CellEdit>& edits) {
  XmlTokenizer tok;
  const auto t = TagToken(std::string(tag), tok);
  return !t || DimensionTag(*t, edits) != t->bytes;
}

}  // namespace tessaly::workbook::xlsx
