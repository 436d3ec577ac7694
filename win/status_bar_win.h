#pragma once
// A status bar along the bottom of its parent, split into parts that each show a text.
#include <windows.h>

#include <string>
#include <vector>

namespace ql::win {

class StatusBar {
 public:
  bool create(HWND parent, int id, bool sizeGrip = true);
  HWND hwnd() const { return hwnd_; }
  // Widths of the parts from the left; a width of -1 takes the rest of the bar.
  void setParts(const std::vector<int>& widths);
  int partCount() const;
  void setText(int part, const std::string& text);
  std::string text(int part) const;
  // Follows the parent after a WM_SIZE.
  void autoSize();
  int height() const;

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace ql::win
