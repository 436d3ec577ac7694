#pragma once
// A read-only rich edit box that shows RTF or plain text.
#include <windows.h>

#include <string>

namespace ql::win {

class RichTextView {
 public:
  bool create(HWND parent, int id, const RECT& r);
  HWND hwnd() const { return hwnd_; }
  // Replaces the contents; false when the control did not take the RTF.
  bool setRtf(const std::string& rtf);
  void setPlainText(const std::string& text);
  // The shown text without formatting, ANSI, paragraphs ended by CR.
  std::string text() const;

 private:
  bool stream(const std::string& data, UINT format);
  HWND hwnd_ = nullptr;
};

}  // namespace ql::win
