#include "app/cli/TargetLabel.h"

namespace tessaly::cli {
namespace {

// Letters of any script (bytes of multibyte characters), ASCII letters and digits, '_'
// and '.' need no quotes.
bool PlainNameByte(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '.';
}

std::string QuotedIfNeeded(const std::string& sheet) {
  // A leading digit would read as a number: Excel quotes such names too.
  bool plain = !sheet.empty() && !(sheet.front() >= '0' && sheet.front() <= '9');
  for (unsigned char c : sheet) plain = plain && PlainNameByte(c);
  if (plain) return sheet;
  std::string quoted = "'";
  for (char c : sheet) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string Capitals(std::string cell) {
  for (char& c : cell) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return cell;
}

}  // namespace

std::string TargetLabel(const std::string& sheet, const std::string& cell) {
  return QuotedIfNeeded(sheet) + "!" + Capitals(cell);
}

}  // namespace tessaly::cli
