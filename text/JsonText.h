#pragma once
// JSON string literals for the command-line program's --json output.

#include <string>
#include <string_view>

namespace tessaly::text {

// The text as a quoted JSON string. Bytes that are not valid UTF-8 (file names on Linux
// are bytes) become U+FFFD, so the output always parses.
std::string JsonString(std::string_view text);

// The "path" member of an object; a path that is not valid UTF-8 (two such names could
// print alike) is followed by "pathBytes", its bytes in base64.
std::string JsonPathMembers(std::string_view path);

}  // namespace tessaly::text
