#pragma once
// The point every file call of platform/ passes first, so that the tests' failure
// injection, call recording and hooks reach calls outside FileOps.cpp too.

#include <string>

namespace tessaly::platform {

// Records and counts one call; the injected errno when this one is to fail, else 0.
int FaultPoint(const char* operation, const std::string& path);

}  // namespace tessaly::platform
