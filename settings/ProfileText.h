#pragma once
// Reading and setting one key in the text of an initialisation file: "[section]" lines,
// "key=value" lines. Section and key names compare case-insensitively (ASCII letters),
// names and values are trimmed of spaces and tabs, a value in double quotes loses them.
// Every line not set is kept byte for byte, line ends included (CR LF or LF).

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::settings {

// The value of the first `key` in the first section named `section`, or nullopt.
std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key);

// True when the three can be written so that reading gives them back: no line break or
// NUL anywhere, names not empty and without surrounding blanks, no ']' in the section,
// no '=' in the key and no '[' starting it.
bool CanSetProfileValue(std::string_view section, std::string_view key, std::string_view value);

// `content` with `key` set to `value`: in place where the key is, else appended to its
// section after the section's last non-blank line, else in a new section at the end.
// New lines take the line end of the file's first line (LF for an empty file).
// Requires CanSetProfileValue.
std::string SetProfileValue(std::string_view content, std::string_view section,
                            std::string_view key, std::string_view value);

}  // namespace tessaly::settings
