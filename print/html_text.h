#pragma once
// Turning an HTML body into text through the HTML viewer program: its command line and the
// temporary files in ProgDir & "TEMP\" ("prn", four digits, "~.tmp").
#include <functional>
#include <string>

#include "base/random_source.h"

namespace ql::print {

inline constexpr const char* kHtmlViewerProgram = "ql4html.exe";

// A free temporary name: a new number is drawn while a file of that name exists; empty when
// every number is taken.
std::string tempFileName(const std::string& tempDir, RandomSource& random,
                         const std::function<bool(const std::string&)>& exists);

// The command line that has the viewer write the text of `in` to `out`.
std::string html2TextCommandLine(const std::string& progDir, const std::string& in, const std::string& out);

}  // namespace ql::print
