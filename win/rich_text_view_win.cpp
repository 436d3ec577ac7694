#include "win/rich_text_view_win.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "win/common_controls_win.h"

namespace ql::win {
namespace {

struct Source {
  const std::string* data;
  std::size_t at;
};

DWORD CALLBACK readChunk(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* got) {
  auto* s = reinterpret_cast<Source*>(cookie);
  const std::size_t n = std::min(static_cast<std::size_t>(size), s->data->size() - s->at);
  std::memcpy(buffer, s->data->data() + s->at, n);
  s->at += n;
  *got = static_cast<LONG>(n);
  return 0;
}

}  // namespace

bool RichTextView::create(HWND parent, int id, const RECT& r) {
  static const HMODULE library = LoadLibraryA("riched20.dll");  // registers the class; kept loaded
  if (!library) return false;
  hwnd_ = createControl(RICHEDIT_CLASSA, parent, id, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, r, "",
                        WS_EX_CLIENTEDGE);
  return hwnd_ != nullptr;
}

bool RichTextView::stream(const std::string& data, UINT format) {
  Source source{&data, 0};
  EDITSTREAM es{};
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  es.pfnCallback = &readChunk;
  SendMessageA(hwnd_, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
  return es.dwError == 0;
}

bool RichTextView::setRtf(const std::string& rtf) { return stream(rtf, SF_RTF); }
void RichTextView::setPlainText(const std::string& text) { stream(text, SF_TEXT); }

std::string RichTextView::text() const {
  std::string s(static_cast<std::size_t>(GetWindowTextLengthA(hwnd_)) + 1, '\0');
  s.resize(static_cast<std::size_t>(GetWindowTextA(hwnd_, s.data(), static_cast<int>(s.size()))));
  return s;
}

}  // namespace ql::win
