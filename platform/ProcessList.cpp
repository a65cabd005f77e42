/*
 * Lists processes by walking /proc and tells spreadsheet programs by their names. An entry of
 * digits alone is taken as a process folder, whose comm file and exe link are read. Failures are
 * not reported but leave less in the result: a /proc that cannot be opened gives an empty list.
 */
#include "platform/ProcessList.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace tessaly::platform {
namespace {

bool IsProcessId(const char* name) {
  // The loop finds nothing to refuse in an empty name, which would pass as a number.
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

std::string ReadComm(const std::string& folder) {
  std::ifstream in(folder + "/comm", std::ios::binary);
  std::string name((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

std::string ReadExecutable(const std::string& folder) {
  std::string target(4096, '\0');
  // readlink adds no terminator, so its count sets the length; a longer target is cut at 4096
  // bytes.
  const ssize_t n = ::readlink((folder + "/exe").c_str(), target.data(), target.size());
  if (n <= 0) return {};
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace

std::vector<RunningProcess> ListRunningProcesses() {
  std::vector<RunningProcess> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = ::readdir(proc)) {
    if (!IsProcessId(entry->d_name)) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    RunningProcess process{ReadComm(folder), ReadExecutable(folder)};
    // A process that ended while the list was read has no name left.
    if (!process.name.empty()) processes.push_back(std::move(process));
  }
  ::closedir(proc);
  return processes;
}

bool IsSpreadsheetProgram(std::string_view name, std::string_view executable) {
  if (name == "EXCEL.EXE" || name == "soffice.bin" || name == "gnumeric") return true;
  // "et" with an empty executable, as an unreadable link gives, does not match.
  return name == "et" && executable.find("/wps-office/") != std::string_view::npos;
}

}  // namespace tessaly::platform
