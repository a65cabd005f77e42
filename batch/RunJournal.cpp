/*
 * Turns the changed cells of a run into JSON lines, appends them to a file made on first use, and
 * reads them back. JournalEntriesOf builds the entries of a saved workbook, IntendedEntries marks
 * a copy of them, and RunJournal::Append writes them through JournalLine. On the way back
 * ParseJournal splits the text, hands the lines to ParseJournalLine and drops intended entries
 * that a confirmed one answers. Member names in JournalLine and ParseJournalLine must stay in
 * step, since a line lacking a required member is dropped without an error.
 */
#include "batch/RunJournal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "batch/WorkbookFiles.h"
#include "platform/DirectoryListing.h"
#include "text/Base64.h"
#include "text/FlatJson.h"
#include "text/JsonText.h"
#include "text/Utf8.h"

namespace tessaly::batch {
namespace {

// Shared by JournalPathFor, which appends it, and LatestJournal, which looks for it.
constexpr std::string_view kJournalExtension = ".jsonl";

// Decodes character by character and gives up at the first that fails; empty text passes.
bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = text::DecodeUtf8(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

// A path member and, where it is not UTF-8, its bytes in base64 beside it.
std::string PathMembers(const char* name, const std::string& path) {
  // The text goes in even when the bytes follow it; PathMember then prefers the bytes.
  std::string members = "\"" + std::string(name) + "\": " + text::JsonString(path);
  if (!IsUtf8(path))
    members += ", \"" + std::string(name) + "Bytes\": \"" + text::Base64(path) + "\"";
  return members;
}

using Members = std::map<std::string, text::JsonScalar>;

std::optional<std::string> StringMember(const Members& members, const char* name) {
  const auto it = members.find(name);
  if (it == members.end() || !it->second.isString) return std::nullopt;
  return it->second.text;
}

template <typename Integer>
std::optional<Integer> IntegerMember(const Members& members, const char* name) {
  const auto it = members.find(name);
  // A number given as a JSON string is turned down, like a missing one.
  if (it == members.end() || it->second.isString) return std::nullopt;
  Integer value{};
  const std::string& t = it->second.text;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  // from_chars stops at the first character that does not fit, so the end is checked too: "12.5"
  // would otherwise read as 12. A value out of the range of Integer, or a negative one for an
  // unsigned size, fails through the error code.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

// A path as written: its bytes where they were given, else its text.
std::optional<std::string> PathMember(const Members& members, const std::string& name) {
  // Bytes that do not decode give nullopt, not the text beside them, which may not name the same
  // file.
  if (const auto bytes = StringMember(members, (name + "Bytes").c_str()))
    return text::Base64Decode(*bytes);
  return StringMember(members, name.c_str());
}

// The working folder is asked once: the programs change it only as they start (the
// window's run folder), before any run, and asking costs a system call per path.
const std::filesystem::path& WorkingFolder() {
  static const std::filesystem::path folder = std::filesystem::current_path();
  return folder;
}

std::string AbsolutePath(const std::string& path) {
  // Empty must stay empty, as it means no move-out in movedTo and moveOutDir; joined to the
  // working folder it would name that folder.
  if (path.empty() || path.front() == '/') return path;
  return (WorkingFolder() / path).string();
}

}  // namespace

std::string JournalLine(const JournalEntry& e) {
  std::string line = "{" + PathMembers("path", e.path);
  // null is no string, so PathMember gives nullopt for it and ParseJournalLine restores the empty
  // text.
  line += e.movedTo.empty() ? ", \"movedTo\": null" : ", " + PathMembers("movedTo", e.movedTo);
  line += ", \"sheet\": " + text::JsonString(e.sheet) +
          ", \"sheetIndex\": " + std::to_string(e.sheetIndex);
  line += ", \"cell\": " + text::JsonString(e.cell) + ", \"old\": " + text::JsonString(e.oldValue) +
          ", \"new\": " + text::JsonString(e.newValue);
  // The cell's raw bytes need not be valid text, hence base64.
  line += ", \"stored\": \"" + text::Base64(e.stored) + "\"";
  line += ", \"size\": " + std::to_string(e.saved.size) +
          ", \"mtimeNs\": " + std::to_string(e.saved.modifiedNs) + ", \"sha256\": \"" +
          e.saved.sha256 + "\"";
  // Confirmed lines carry neither member; ParseJournalLine takes the absence of "intended" as
  // false.
  if (e.intended) line += ", \"intended\": true, " + PathMembers("moveOutDir", e.moveOutDir);
  return line + "}";
}

std::optional<JournalEntry> ParseJournalLine(std::string_view line) {
  const auto members = text::ParseFlatJsonObject(line);
  if (!members) return std::nullopt;
  JournalEntry e;
  const auto path = PathMember(*members, "path");
  const auto sheet = StringMember(*members, "sheet");
  const auto sheetIndex = IntegerMember<int>(*members, "sheetIndex");
  const auto cell = StringMember(*members, "cell");
  const auto oldValue = StringMember(*members, "old");
  const auto newValue = StringMember(*members, "new");
  const auto stored = StringMember(*members, "stored");
  const auto decoded = stored ? text::Base64Decode(*stored) : std::nullopt;
  const auto size = IntegerMember<std::uint64_t>(*members, "size");
  const auto modified = IntegerMember<std::int64_t>(*members, "mtimeNs");
  const auto sha = StringMember(*members, "sha256");
  // Required members must be there and of the right type, but an empty sheet name or cell value
  // passes. Only movedTo, intended and moveOutDir may be missing.
  if (!path || path->empty() || !sheet || !sheetIndex || *sheetIndex < 1 || !cell || !oldValue ||
      !newValue || !decoded || !size || !modified || !sha)
    return std::nullopt;
  e.path = *path;
  e.movedTo = PathMember(*members, "movedTo").value_or("");
  e.sheet = *sheet;
  e.sheetIndex = *sheetIndex;
  e.cell = *cell;
  e.oldValue = *oldValue;
  e.newValue = *newValue;
  e.stored = *decoded;
  e.saved = {*size, *modified, *sha};
  const auto intended = members->find("intended");
  // Only the bare JSON literal true counts; the string "true" does not.
  e.intended =
      intended != members->end() && !intended->second.isString && intended->second.text == "true";
  if (e.intended) e.moveOutDir = PathMember(*members, "moveOutDir").value_or("");
  return e;
}

// Walks the cells the session wrote and looks up the target of each by sheet index and address. An
// original without a matching target gives no entry, and a target without an original gives none
// either.
std::vector<JournalEntry> JournalEntriesOf(const std::string& path, const std::string& movedTo,
                                           const std::vector<TargetCell>& cells,
                                           const std::vector<TargetReport>& targets,
                                           const std::vector<workbook::OriginalCell>& originals,
                                           const SavedFile& saved) {
  std::vector<JournalEntry> entries;
  // Absolute, so that an undo from another folder finds the workbook.
  const auto absolute = [](const std::string& p) { return AbsolutePath(p); };
  for (const workbook::OriginalCell& original : originals) {
    const std::string cell = workbook::FormatCellAddress(original.cell);
    for (std::size_t i = 0; i < cells.size() && i < targets.size(); ++i) {
      // Addresses are compared parsed, not as text, so a target's spelling need not equal what
      // FormatCellAddress gives.
      const auto position = workbook::ParseCellAddress(cells[i].position, workbook::kXlsxGrid);
      if (cells[i].sheet.index != original.sheet || !position || !(*position == original.cell))
        continue;
      // Filled by position, so the order must follow the fields of JournalEntry: most are strings,
      // and two swapped ones would still compile.
      entries.push_back({absolute(path),
                         absolute(movedTo),
                         cells[i].sheet.name,
                         original.sheet,
                         cell,
                         targets[i].oldValue,
                         targets[i].newValue,
                         original.stored,
                         saved,
                         false,
                         {}});
      // The first match wins, so a cell targeted twice does not get two entries from one original.
      break;
    }
  }
  return entries;
}

// Takes the entries by value: a caller that passes a copy keeps its own unmarked for the confirmed
// lines.
std::vector<JournalEntry> IntendedEntries(std::vector<JournalEntry> entries,
                                          const std::string& moveOutDir) {
  for (JournalEntry& e : entries) {
    e.intended = true;
    e.moveOutDir = AbsolutePath(moveOutDir);
  }
  return entries;
}

namespace {

// What an intended line and its confirmed line have in common.
std::string ConfirmationKey(const JournalEntry& e) {
  // The NUL keeps the parts apart: without it, path "/a1" with sheet 2 and path "/a" with sheet 12
  // would both begin "/a12". movedTo is left out because it is settled only after the intended
  // line is written.
  return e.path + '\0' + std::to_string(e.sheetIndex) + '\0' + e.cell + '\0' + e.saved.sha256;
}

}  // namespace

std::vector<JournalEntry> ParseJournal(std::string_view text) {
  std::vector<JournalEntry> entries;
  std::set<std::string> confirmed;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A line without its line end was cut short by a kill: it was never synced whole.
    if (end == std::string_view::npos) break;
    if (auto entry = ParseJournalLine(text.substr(0, end))) {
      if (!entry->intended) confirmed.insert(ConfirmationKey(*entry));
      entries.push_back(std::move(*entry));
    }
    text.remove_prefix(end + 1);
  }
  // Done once the whole text is read, because a confirmed line comes after its intended one. The
  // order of the remaining entries is kept.
  std::erase_if(entries, [&confirmed](const JournalEntry& e) {
    return e.intended && confirmed.count(ConfirmationKey(e)) > 0;
  });
  return entries;
}

int RunJournal::Open() {
  if (file_.IsOpen()) return 0;
  const std::size_t slash = path_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  // 0 means success to the callers, so a failure that left errno at 0 is reported as EACCES.
  if (!folder.empty() && !EnsureFolder(folder)) return errno != 0 ? errno : EACCES;
  if (const int error = file_.CreateNew(path_); error != 0) return error;
  // Syncing the file alone does not make its name in the folder durable, so the folder is synced
  // as well.
  if (!folder.empty()) platform::SyncDirectory(folder);
  return 0;
}

int RunJournal::Append(const std::vector<JournalEntry>& entries, bool sync) {
  // Creates the file on the first call, even for an empty list; later calls find it open.
  if (const int error = Open(); error != 0) return error;
  std::string lines = lineCut_ ? "\n" : "";
  for (const JournalEntry& e : entries) lines += JournalLine(e) + "\n";
  if (const int error = file_.Write(lines); error != 0) {
    lineCut_ = true;
    return error;
  }
  lineCut_ = false;
  // Set before the sync, which returns early when nothing is marked as unsynced.
  unsynced_ = true;
  return sync ? Sync() : 0;
}

int RunJournal::Sync() {
  if (!unsynced_ || !file_.IsOpen()) return 0;
  // On failure unsynced_ stays true, so the next call tries again.
  if (const int error = file_.Sync(); error != 0) return error;
  unsynced_ = false;
  return 0;
}

std::string JournalFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // The first-character test turns down an empty value as well as a relative one; both fall
  // through to HOME.
  if (state && state[0] == '/') return std::string(state) + "/tessaly/runs/";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/state/tessaly/runs/";
}

// UTC and zero-padded fields make the names sort by start time, which LatestJournal relies on:
// unpadded, nanosecond 5 would sort after 12. `folder` must end in a slash, as the name is simply
// appended.
std::string JournalPathFor(const std::string& folder, const timespec& start) {
  std::tm utc{};
  gmtime_r(&start.tv_sec, &utc);
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%02d-%02dT%02d-%02d-%02d.%09ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long>(start.tv_nsec));
  return folder + name + std::string(kJournalExtension);
}

std::string LatestJournal(const std::string& folder) {
  std::string latest;
  const platform::ListedFolder listed = platform::ListFolder(folder);
  if (!listed.listing) return latest;
  for (const std::string& name : listed.listing->files) {
    // A name must be longer than the extension, so a bare ".jsonl" is passed over. `latest` starts
    // empty, so the first fitting name is taken.
    if (name.size() > kJournalExtension.size() && name.ends_with(kJournalExtension) &&
        name > latest)
      latest = name;
  }
  return latest.empty() ? latest : folder + latest;
}

}  // namespace tessaly::batch
