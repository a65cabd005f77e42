#include "batch/DirectoryScan.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/DirectoryListing.h"
#include "text/AsciiCase.h"
#include "text/CharLength.h"

namespace tessaly::batch {
namespace {

constexpr auto kCodePage = text::CodePage::Utf8;

std::size_t NextChar(const std::string& name, std::size_t pos) {
  return pos + text::CharLengthAt(name, pos, kCodePage);
}

// Ensures the one trailing '/' a folder text carries.
std::string AsFolderText(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + '/';
}

// The path with every link resolved; empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Whether the folder a link leads to lies inside `root` (a resolved path), as `find` and
// `rsync` decide by default: a link out of the chosen folder could reach every workbook
// on the machine.
bool LinkStaysInside(const std::string& link, const std::string& root) {
  const std::string target = RealPath(link);
  if (target.empty() || root.empty()) return false;
  if (root == "/" || target == root) return true;
  return target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
         target[root.size()] == '/';
}

// A folder that vanished, or became a file, since it was listed holds nothing to treat;
// any other failure hides workbooks and must be told.
bool HidesWorkbooks(int listError) { return listError != ENOENT && listError != ENOTDIR; }

std::set<platform::FolderIdentity> IdentitiesOf(const std::vector<std::string>& folders) {
  std::set<platform::FolderIdentity> identities;
  for (const std::string& folder : folders) {
    if (const auto identity = platform::IdentityOfFolder(folder)) identities.insert(*identity);
  }
  return identities;
}

// A save writes its new file under a name ending ".tmp" first; one left behind by a crash
// is no workbook, whatever pattern the scan was given.
bool IsSaveTemporary(const std::string& name) { return name.ends_with(".tmp"); }

}  // namespace

bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
  // Greedy matching that backtracks only to the last '*': linear in practice and never
  // exponential, whatever the pattern.
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t starP = std::string::npos;  // pattern position after the last '*'
  std::size_t starN = 0;                  // name position that '*' currently reaches to
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      n = NextChar(name, n);
      ++p;
    } else if (p < pattern.size() && text::FoldAscii(pattern[p]) == text::FoldAscii(name[n])) {
      ++n;
      ++p;
    } else if (starP != std::string::npos) {
      starN = NextChar(name, starN);
      n = starN;
      p = starP;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool DirectoryScan(const std::string& folder, const std::string& filePattern, PathList& paths,
                   const std::function<bool()>& processPendingEvents,
                   const std::vector<std::string>& foldersKeptOut) {
  const auto goOn = [&processPendingEvents] {
    return !processPendingEvents || processPendingEvents();
  };
  if (folder.empty()) return goOn();
  const std::string root = RealPath(folder);
  // Folders entered so far, by identity, so that a link leading back into the tree (or
  // to a folder reached another way) is not entered twice. The kept-out folders count
  // as entered already, unless the chosen folder is one of them.
  std::set<platform::FolderIdentity> entered = IdentitiesOf(foldersKeptOut);
  if (const auto chosen = platform::IdentityOfFolder(folder)) entered.erase(*chosen);
  // Folders still to be listed; the last one is listed next, so the tree's depth costs
  // no recursion.
  std::vector<std::string> stack{AsFolderText(folder)};
  while (!stack.empty()) {
    const std::string current = std::move(stack.back());
    stack.pop_back();
    const platform::ListedFolder listed = platform::ListFolder(current);
    if (!listed.listing) {
      if (HidesWorkbooks(listed.error)) paths.push_back(current);
    } else if (entered.insert(listed.listing->identity).second) {
      // The pattern is read for each folder: a handler run by the events may change it.
      for (const auto& name : listed.listing->files) {
        if (!IsSaveTemporary(name) && MatchesFilePattern(name, filePattern))
          paths.push_back(current + name);
      }
      for (const auto& entry : listed.listing->folders) {
        const std::string path = current + entry.name + '/';
        if (!entry.isLink || LinkStaysInside(path, root)) stack.push_back(path);
      }
    }
    if (!goOn()) return false;
  }
  return goOn();
}

bool IsUnlistedFolder(const std::string& path) { return !path.empty() && path.back() == '/'; }

}  // namespace tessaly::batch
