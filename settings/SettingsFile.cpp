#include "settings/SettingsFile.h"

#include <unistd.h>

#include <cerrno>

#include "platform/FileOps.h"
#include "platform/ReadFile.h"
#include "platform/ReplaceFile.h"
#include "settings/ProfileText.h"

namespace tessaly::settings {
namespace {

// Values are read into a buffer of this size, its last byte kept for the terminator.
constexpr std::size_t kValueBufferSize = 10240;
// An initialisation file is small; anything larger is not read, and not rewritten.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;
constexpr mode_t kNewFileMode = 0644;

// A settings file reached through a link is rewritten at the link's target, so the link
// stays a link; a file not there yet is made at its own path. 0 or the errno of the look.
int WherePathLeads(const std::string& file, std::string& target) {
  const int error = platform::ResolvePath(file, target);
  if (error != ENOENT) return error;
  target = file;
  return 0;
}

}  // namespace

std::string SettingsFilePath(const std::string& runDirectory) { return runDirectory + "配置.ini"; }

std::string ReadSetting(const std::string& runDirectory, const std::string& key) {
  return ReadProfileString(SettingsFilePath(runDirectory), kSection, key);
}

bool WriteSetting(const std::string& runDirectory, const std::string& key,
                  const std::string& value) {
  return WriteProfileString(SettingsFilePath(runDirectory), kSection, key, value);
}

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key) {
  const auto contents = platform::ReadRegularFile(file, kMaxFileSize);
  if (contents.error != 0) return {};
  std::string value = FindProfileValue(contents.bytes, section, key).value_or(std::string());
  if (value.size() > kValueBufferSize - 1) value.resize(kValueBufferSize - 1);
  return value;
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
  if (!CanSetProfileValue(section, key, value)) return false;
  std::string target;
  if (WherePathLeads(file, target) != 0) return false;
  auto contents = platform::ReadRegularFile(target, kMaxFileSize);
  // A file that exists but cannot be read is left alone: rewriting it would lose its lines.
  if (contents.error != 0 && contents.error != ENOENT) return false;
  // Nor is a file its owner made read-only.
  if (contents.error == 0 && ::access(target.c_str(), W_OK) != 0) return false;
  const std::string updated = SetProfileValue(contents.bytes, section, key, value);
  return platform::ReplaceFileContents(target, updated, kNewFileMode) == 0;
}

}  // namespace tessaly::settings
