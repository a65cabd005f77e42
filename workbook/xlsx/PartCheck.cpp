#include "workbook/xlsx/PartCheck.h"

#include "workbook/xlsx/XmlTokenizer.h"

namespace tessaly::workbook::xlsx {
namespace {

// The prolog of a part as its pieces come: tokens up to the root element, none a DTD.
class PrologCheck {
 public:
  explicit PrologCheck(const std::string& what) : what_(what) {}
  // False once the prolog is refused.
  bool Feed(std::string_view chunk) {
    if (rootSeen_ || failure_) return !failure_;
    tokenizer_.Append(chunk);
    XmlToken t;
    for (XmlTokenizer::Status ts;
         !rootSeen_ && (ts = tokenizer_.Next(t)) != XmlTokenizer::Status::NeedMore;) {
      if (ts != XmlTokenizer::Status::Token) {
        failure_ = Error::Make(ErrorCode::Damaged, what_ + " is not well-formed XML");
        return false;
      }
      if (t.kind == XmlToken::Kind::Doctype) {
        failure_ = Error::Make(ErrorCode::Unsupported, "DTD in " + what_);
        return false;
      }
      rootSeen_ = t.IsOpen();
    }
    return true;
  }
  const std::optional<Error>& Failure() const { return failure_; }
  // Once the part was read whole.
  Outcome Finish() const {
    if (!rootSeen_) return Error::Make(ErrorCode::Damaged, what_ + " has no root element");
    return {};
  }

 private:
  const std::string& what_;
  XmlTokenizer tokenizer_;
  bool rootSeen_ = false;
  std::optional<Error> failure_;
};

}  // namespace

Outcome CheckStreamedPart(const ZipArchive& archive, const ZipEntry& entry, const std::string& what,
                          BlockRecorder* recorder,
                          const std::function<void(std::string_view)>& watch) {
  const auto checked = CheckStreamedSheet(archive, entry, what, recorder, watch, {});
  if (!checked) return checked.error();
  return {};
}

// The walk to the cells reads the part through the same reader as the check, whose
// watch sees every piece; the rest of the part is read for the check alone. The first
// failure in the part's order is the reason, as a check on its own would give it.
Expected<std::vector<std::optional<CellProbe>>> CheckStreamedSheet(
    const ZipArchive& archive, const ZipEntry& entry, const std::string& what,
    BlockRecorder* recorder, const std::function<void(std::string_view)>& watch,
    const std::vector<CellRef>& cells) {
  PrologCheck prolog(what);
  EntryTokens tokens(
      archive, entry,
      [&](std::string_view chunk) {
        if (watch) watch(chunk);
        return prolog.Feed(chunk);
      },
      recorder);
  std::vector<std::optional<CellProbe>> probes;
  if (!cells.empty()) probes = ProbeCells(tokens, cells);
  const bool read = tokens.Drain();
  if (prolog.Failure()) return *prolog.Failure();
  if (!read) {
    if (const auto failure = tokens.ReadFailure()) return *failure;
    return Error::Make(ErrorCode::Damaged, what + " cannot be read");
  }
  if (Outcome sound = prolog.Finish(); !sound) return sound.error();
  return probes;
}

}  // namespace tessaly::workbook::xlsx
