/*
 * Writes JSON string literals and the path members built on them. Text is taken one decoded
 * character at a time, so escaping never splits a multibyte sequence.
 */
#include "text/JsonText.h"

#include <cstdio>

#include "text/Base64.h"
#include "text/Utf8.h"

namespace tessaly::text {
namespace {

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = DecodeUtf8(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const auto decoded = DecodeUtf8(text);
    if (!decoded) {
      out += "\\ufffd";
      // Moves on by one byte only, so each undecodable byte gives its own U+FFFD and a valid
      // character after it is kept.
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = decoded->length;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

std::string JsonPathMembers(std::string_view path) {
  std::string members = "\"path\": " + JsonString(path);
  // Base64 goes in without JsonString because its alphabet has no quote, backslash or control
  // character.
  if (!IsValidUtf8(path)) members += ", \"pathBytes\": \"" + Base64(path) + "\"";
  return members;
}

}  // namespace tessaly::text
