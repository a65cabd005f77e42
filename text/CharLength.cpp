/*
 * Measures one character for code that steps through text, by lead byte alone for DoubleByte936,
 * otherwise by decoding UTF-8.
 */
#include "text/CharLength.h"

#include "text/Utf8.h"

namespace tessaly::text {

std::size_t CharLengthAt(std::string_view text, std::size_t pos, CodePage codePage) {
  if (codePage == CodePage::DoubleByte936) {
    return static_cast<unsigned char>(text[pos]) >= 0x80 ? 2 : 1;
  }
  const auto decoded = DecodeUtf8(text.substr(pos));
  return decoded ? decoded->length : 1;
}

}  // namespace tessaly::text
