#pragma once
// Reading back a JSON object of the kind this program writes one per line: members whose
// values are strings, numbers, booleans or null, nothing nested.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::text {

struct JsonScalar {
  bool isString = false;
  std::string text;  // a string decoded to UTF-8; any other value as written (12, true, null)
};

// The members of `line`, one object and nothing after it but white space; nullopt for
// anything else (a line cut short included).
std::optional<std::map<std::string, JsonScalar>> ParseFlatJsonObject(std::string_view line);

}  // namespace tessaly::text
