#pragma once
// Base64 (RFC 4648, with padding), for bytes that JSON strings cannot carry as they are.

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::text {

std::string Base64(std::string_view bytes);
// The bytes of a padded base64 text; nullopt for any other text.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace tessaly::text
