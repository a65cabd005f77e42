#pragma once
// The length of the character at a byte position, by the rules of a code page.

#include <cstddef>
#include <string_view>

#include "text/TextOps.h"

namespace tessaly::text {

// Bytes of the character starting at `pos` (which must be inside `text`): under UTF-8
// the length of a well-formed sequence, 1 for a byte that does not start one; under the
// double-byte rule 2 for a byte of 0x80 or more (even when only one byte is left), else 1.
std::size_t CharLengthAt(std::string_view text, std::size_t pos, CodePage codePage);

}  // namespace tessaly::text
