#pragma once
// An image list owned by this object: icons or bitmaps of one size for the other controls.
#include <windows.h>
#include <commctrl.h>

namespace ql::win {

class ImageList {
 public:
  ImageList() = default;
  ~ImageList();
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;

  bool create(int width, int height, int initial = 4);
  HIMAGELIST handle() const { return list_; }
  // The index of the added image, -1 on failure. The caller keeps its icon or bitmap.
  int addIcon(HICON icon);
  int addBitmap(HBITMAP bitmap, COLORREF mask);
  int count() const;

 private:
  HIMAGELIST list_ = nullptr;
};

}  // namespace ql::win
