#pragma once
// The plug-in's numbered texts and the texts of the GnuPG server's status codes.
#include <string>

namespace ql::qlpgp {

// Text number 1 to 47 (48 and 49 are empty), ANSI; empty for any other number.
std::string pluginText(int number);

// What the plug-in reports for a status code of the GnuPG server (ANSI).
std::string serverStatusText(long code);

}  // namespace ql::qlpgp
