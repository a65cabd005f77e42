#pragma once
// A streaming XML tokenizer: bytes are appended in chunks and come out as tokens
// (tags, text, comments...) with their exact bytes, so a part can be copied through
// unchanged while a few elements are looked at or replaced. Memory is bounded by the
// largest single token, not by the part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::workbook::xlsx {

// The bytes the tokenizer reads as white space, and as the bytes of names (up to white
// space or one of `>/=<"'` or NUL), for the scans that read common tokens themselves.
namespace xml_bytes {
enum : unsigned char { kSpace = 1, kNameStop = 2, kTagStop = 4 };
constexpr std::array<unsigned char, 256> kClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (const unsigned char c : {' ', '\t', '\n', '\r'}) classes[c] = kSpace | kNameStop;
  for (const unsigned char c : {'>', '/', '=', '<', '"', '\'', '\0'}) classes[c] |= kNameStop;
  for (const unsigned char c : {'>', '"', '\''}) classes[c] |= kTagStop;
  return classes;
}();
inline bool Is(char c, unsigned char cls) {
  return (kClasses[static_cast<unsigned char>(c)] & cls) != 0;
}
}  // namespace xml_bytes
inline bool IsXmlSpace(char c) { return xml_bytes::Is(c, xml_bytes::kSpace); }
inline bool IsXmlNameChar(char c) { return !xml_bytes::Is(c, xml_bytes::kNameStop); }

struct XmlToken {
  enum class Kind { StartTag, EmptyTag, EndTag, Text, Comment, Instruction, CData, Doctype };
  Kind kind = Kind::Text;
  std::string_view bytes;  // the token as it stands in the input
  std::string_view name;   // qualified element name for tags

  bool IsOpen() const { return kind == Kind::StartTag || kind == Kind::EmptyTag; }
  std::string_view LocalName() const {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }
  std::string_view Prefix() const;  // "x:" for <x:row>, "" without prefix
};

class XmlTokenizer {
 public:
  enum class Status { Token, NeedMore, End, Error };
  static constexpr std::size_t kMaxToken = 4u << 20;

  // Tokens returned before are invalid after Append.
  void Append(std::string_view data);
  void Finish() { finished_ = true; }
  Status Next(XmlToken& token);

  // The bytes not yet tokenized, valid until the next Append, and a pass over the first
  // `n` of them, for a caller that reads whole tokens straight from the bytes where
  // that is faster (and leaves the rest to Next).
  std::string_view Unread() const { return std::string_view(buffer_).substr(pos_); }
  void Pass(std::size_t n) { pos_ += n; }

  enum class Skip { Skipped, NeedMore, Refused };
  // Passes over the input up to the next start of an element named `qname` (its `<`
  // stays unread), for a fast walk over content that needs no look; `*skipped` gets the
  // bytes passed over, valid until the next Append. Nothing is passed over unless the
  // element's start is in the buffer: NeedMore asks for more input; Refused when one of
  // `stops` occurs before it, or the input ends or grows too long first.
  Skip SkipToElement(std::string_view qname, std::initializer_list<std::string_view> stops,
                     std::string_view* skipped);
  // What SkipToElement would do, passing over nothing: Skipped with `*distance` the bytes
  // it would pass over.
  Skip FindElement(std::string_view qname, std::initializer_list<std::string_view> stops,
                   std::size_t* distance) const;

 private:
  Status Emit(XmlToken& token, XmlToken::Kind kind, std::size_t end);
  // Next for what starts with "<?" or "<!": instructions, comments, CDATA, DOCTYPE.
  Status NextMarkup(XmlToken& token, std::string_view rest);
  // Whether one of `stops` lies whole in the `size` bytes from the next unread one on.
  bool HoldsStop(std::size_t size, std::initializer_list<std::string_view> stops) const;

  std::string buffer_;
  std::size_t pos_ = 0;
  bool finished_ = false;
  std::uint64_t erased_ = 0;  // input bytes dropped from the front of buffer_
  // Input known to hold none of `stops` whole from where the last look started (so from
  // the next unread byte, as the input is read forward) up to `to`, an offset in the whole
  // input. A walk over many rows looks through each byte for them once, not once a row.
  struct ClearSpan {
    std::vector<std::string> stops;
    std::uint64_t to = 0;
  };
  mutable ClearSpan clear_;
};

// The raw (still entity-escaped) value of the attribute whose local name is `local`.
std::optional<std::string_view> FindAttribute(const XmlToken& tag, std::string_view local);
// True when the tag's name and attributes are well formed (quoted values, no `<` in
// them, valid references, no attribute twice).
bool IsWellFormedTag(const XmlToken& tag);
// The same, also giving the raw value of the attribute whose local name is `local`
// (nullopt when there is none), so a caller that needs both parses the tag once.
bool IsWellFormedTag(const XmlToken& tag, std::string_view local,
                     std::optional<std::string_view>* value);
// The tag with the attribute's value replaced (or the attribute added before the end).
std::string WithAttribute(const XmlToken& tag, std::string_view local, std::string_view qualified,
                          std::string_view value);

}  // namespace tessaly::workbook::xlsx
