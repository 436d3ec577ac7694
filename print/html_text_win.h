#pragma once
// HTML bodies printed as text: the viewer program "ql4html.exe HTML2TEXT;in;out;" started from
// the program folder without taking the focus, waited for without a time limit while window
// messages still go through.
#include <optional>
#include <string>

namespace ql::print {

// The text the viewer wrote for `html`; nothing when it could not be started or wrote nothing
// (the HTML source is printed then). Both temporary files are gone afterwards.
std::optional<std::string> htmlToTextByViewer(const std::string& progDir, const std::string& html);

}  // namespace ql::print
