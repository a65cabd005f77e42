#pragma once
// The settings file: an initialisation file beside the program's folder, section "文本".

#include <string>

namespace tessaly::settings {

inline constexpr const char* kSection = "文本";
inline constexpr const char* kKeyXlsx = "07";
inline constexpr const char* kKeyFixedFolderOn = "保存";
inline constexpr const char* kKeyFixedFolder = "文件目录";

// The run directory text followed directly by "配置.ini" (no separator).
std::string SettingsFilePath(const std::string& runDirectory);

// The value of `key` in section "文本", or the empty text when the file, the section or
// the key is missing; at most 10239 bytes.
std::string ReadSetting(const std::string& runDirectory, const std::string& key);
// Sets `key` in section "文本", creating file and section when missing, keeping every
// other line. A failed write is not reported (false is returned for tests).
bool WriteSetting(const std::string& runDirectory, const std::string& key,
                  const std::string& value);

// The same on any file and section, with the profile-string semantics.
std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key);
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace tessaly::settings
