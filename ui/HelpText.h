#pragma once
// The usage instructions the help window shows.

#include <string>

namespace tessaly::ui {

// Lines separated by CR LF; the last line ends with CR LF too.
const std::string& HelpText();

}  // namespace tessaly::ui
