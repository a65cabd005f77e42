// Fuzzes the settings file reader, and the writer on the same bytes: a key that was set
// reads back as set, whatever the file held before.
#include <cstdint>

#include "fuzz/EngineRoundTrip.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/SettingsRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  const std::string file = fuzz::ScratchPath("settings.ini");
  fuzz::WriteInputFile(file, data, size);
  fuzz::AbortOnFailure(fuzz::SettingsRoundTrip(file));
  return 0;
}
