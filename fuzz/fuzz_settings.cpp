// Fuzzes the settings file reader, and the writer on the same bytes: a key that was set
// reads back as set, whatever the file held before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "settings/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tessaly::settings::ReadProfileString;
  using tessaly::settings::WriteProfileString;
  const std::string file = tessaly::fuzz::ScratchPath("settings.ini");
  tessaly::fuzz::WriteInputFile(file, data, size);

  for (const char* key : {"07", "保存", "文件目录", "", "key"}) {
    ReadProfileString(file, tessaly::settings::kSection, key);
    ReadProfileString(file, "Section", key);
  }
  ReadProfileString(file, "", "");

  if (WriteProfileString(file, tessaly::settings::kSection, "文件目录", "/home/u/数据 a=b")) {
    if (ReadProfileString(file, tessaly::settings::kSection, "文件目录") != "/home/u/数据 a=b") {
      fprintf(stderr, "a key that was written does not read back\n");
      abort();
    }
  }
  return 0;
}
