#pragma once
// A flat tool bar whose buttons send WM_COMMAND with their command id to the parent.
#include <windows.h>
#include <commctrl.h>

#include <string>

namespace ql::win {

class Toolbar {
 public:
  bool create(HWND parent, int id, DWORD style = 0);
  HWND hwnd() const { return hwnd_; }
  void setImages(HIMAGELIST images);
  // `image` indexes the image list (-1: text only); the text shows beside or under the image.
  void addButton(int command, int image, const std::string& text = {}, BYTE style = 0);
  void addSeparator();
  void enable(int command, bool on);
  void check(int command, bool on);
  bool isEnabled(int command) const;
  bool isChecked(int command) const;
  // Fits the bar to its parent after the parent changed size.
  void autoSize();
  SIZE idealSize() const;

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace ql::win
