#pragma once
// A rebar holding child windows (tool bars, boxes) in bands along the top of its parent.
#include <windows.h>

#include <string>

namespace ql::win {

class Rebar {
 public:
  bool create(HWND parent, int id);
  HWND hwnd() const { return hwnd_; }
  // Puts `child` into a new band at the end, at least `minWidth` x `minHeight` pixels.
  bool addBand(HWND child, int minWidth, int minHeight, const std::string& title = {});
  int bandCount() const;
  // Height of all rows of bands, for laying out the rest of the parent.
  int height() const;

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace ql::win
