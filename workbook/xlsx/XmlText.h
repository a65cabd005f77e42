#pragma once
// Character data of package parts: XML entity references, the `_xHHHH_` escapes of
// spreadsheet strings, and the reverse for text we write.

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::workbook::xlsx {

// Resolves `&amp;`, `&lt;`, `&gt;`, `&quot;`, `&apos;` and numeric references; nullopt
// when a reference is malformed or names a character XML does not allow.
std::optional<std::string> DecodeXmlEntities(std::string_view raw);
// True when every `&` starts a well-formed reference.
bool HasValidEntities(std::string_view raw);

// `_xHHHH_` becomes its character (UTF-16 pairs joined, `_x005F_` an underscore).
std::string DecodeStringEscapes(std::string_view text);

// Text as cell content: `&`, `<`, `>` as references, control characters (CR too) as
// `_xHHHH_`, a literal `_xHHHH_` guarded as `_x005F_xHHHH_`. nullopt for text that is
// not valid UTF-8.
std::optional<std::string> EscapeCellText(std::string_view utf8);

}  // namespace tessaly::workbook::xlsx
