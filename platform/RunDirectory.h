#pragma once
#include <string>

namespace tessaly::platform {
// The directory of the running executable (/proc/self/exe), without a trailing '/'.
std::string RunDirectory();
}  // namespace tessaly::platform
