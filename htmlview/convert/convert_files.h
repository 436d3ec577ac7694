#pragma once
// The converter's file function, for the HTML viewer program's conversion mode.
#include <optional>
#include <string>
#include <string_view>

namespace ql::htmlview {

// HTML2RTF: converts the HTML file into an RTF file (lines trimmed, CR LF). Pictures come from
// the HTML file's folder only. On any failure no output file is left and false is returned.
bool convertHtmlFileToRtf(const std::string& htmlPath, const std::string& rtfPath);

// The file of the folder `folder` (ending in a separator, or empty for the current one) that an
// IMG SRC may name: a plain file name, or "cid:" and one; percent escapes decoded. None for
// anything that leads elsewhere: paths, drive letters, "..", UNC or URL forms.
std::optional<std::string> pictureFileOf(std::string_view src, const std::string& folder);

// The RTF text as written to the file: each line without leading and trailing blanks and
// control characters, ended by CR LF.
std::string trimmedLines(std::string_view rtf);

}  // namespace ql::htmlview
