#pragma once
// One fuzz iteration of the settings file: read keys from whatever the file holds, then
// set a key and read it back.

#include <string>

#include "settings/SettingsFile.h"

namespace tessaly::fuzz {

inline constexpr const char* kSettingValue = "/home/u/数据 a=b";

// Works on `file` (which it changes); returns the promise broken, or the empty text.
inline std::string SettingsRoundTrip(const std::string& file) {
  using settings::ReadProfileString;
  for (const char* key : {"07", "保存", "文件目录", "", "key"}) {
    ReadProfileString(file, settings::kSection, key);
    ReadProfileString(file, "Section", key);
  }
  ReadProfileString(file, "", "");
  if (!settings::WriteProfileString(file, settings::kSection, "文件目录", kSettingValue)) {
    return {};
  }
  const std::string back = ReadProfileString(file, settings::kSection, "文件目录");
  return back == kSettingValue ? "" : "a key that was written reads back as \"" + back + "\"";
}

}  // namespace tessaly::fuzz
