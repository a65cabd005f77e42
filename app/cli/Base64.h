#pragma once
// Base64 (RFC 4648, with padding), for bytes that JSON strings cannot carry as they are.

#include <string>
#include <string_view>

namespace tessaly::cli {

std::string Base64(std::string_view bytes);

}  // namespace tessaly::cli
