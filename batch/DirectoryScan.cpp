#include "batch/DirectoryScan.h"

#include <cstddef>
#include <set>
#include <utility>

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

using IdentityKey = std::pair<dev_t, ino_t>;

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
                   const std::function<bool()>& processPendingEvents) {
  const auto goOn = [&processPendingEvents] {
    return !processPendingEvents || processPendingEvents();
  };
  // Folders still to be listed; the last one is listed next, so the tree's depth costs
  // no recursion. Folders entered so far, by identity, so that a link leading back
  // into the tree (or to a folder reached another way) is not entered twice.
  std::vector<std::string> stack;
  std::set<IdentityKey> entered;
  if (!folder.empty()) stack.push_back(AsFolderText(folder));
  while (!stack.empty()) {
    const std::string current = std::move(stack.back());
    stack.pop_back();
    const auto listing = platform::ListFolder(current);
    if (listing && entered.insert({listing->identity.device, listing->identity.inode}).second) {
      // The pattern is read for each folder: a handler run by the events may change it.
      for (const auto& name : listing->files) {
        if (MatchesFilePattern(name, filePattern)) paths.push_back(current + name);
      }
      for (const auto& name : listing->folders) stack.push_back(current + name + '/');
    }
    if (!goOn()) return false;
  }
  return goOn();
}

}  // namespace tessaly::batch
