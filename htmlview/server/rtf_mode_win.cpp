/*
 * Forwards HTML2RTF to the converter's file conversion and returns its result unchanged.
 */
#include "htmlview/server/rtf_mode_win.h"

#include "htmlview/convert/convert_files.h"

namespace ql::htmlserver {

bool htmlToRtf(const std::string& input, const std::string& output) {
  return ql::htmlview::convertHtmlFileToRtf(input, output);
}

}  // namespace ql::htmlserver
