#pragma once
// Decoding one UTF-8 character, for the texts the program prints.

#include <cstddef>
#include <string_view>

namespace tessaly::cli {

// Length of the valid UTF-8 sequence at the start of `text` (its code point in `code`),
// or 0 when none starts there (empty text, stray or overlong bytes, surrogates).
std::size_t DecodeUtf8(std::string_view text, char32_t& code);

}  // namespace tessaly::cli
