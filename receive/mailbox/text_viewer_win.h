#pragma once
// The mailbox manager's text viewer: rich text in Courier New 9 point, three status panels, a
// context menu to copy, modal over its owner and centred on it; Esc closes it.
#include <windows.h>

#include <string>
#include <vector>

namespace ql::receive::mailbox {

struct ViewerContent {
  std::string caption;
  std::string text;  // RTF when `rtf`, else plain text (ANSI)
  bool rtf = false;
  bool wordWrap = false;
  std::vector<std::string> panels;  // up to three
};

void showTextViewer(HWND owner, const ViewerContent& content);

}  // namespace ql::receive::mailbox
