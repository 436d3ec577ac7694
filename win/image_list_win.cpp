/*
 * Owns one image list handle and destroys it with the object. create replaces any earlier list,
 * and the add and count calls return -1 or 0 when no list exists.
 */
#include "win/image_list_win.h"

namespace ql::win {

ImageList::~ImageList() {
  if (list_) ImageList_Destroy(list_);
}

bool ImageList::create(int width, int height, int initial) {
  if (list_) ImageList_Destroy(list_);
  // Uses 32-bit colour with a mask, and `initial` serves as both the starting size and the growth
  // step.
  list_ = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, initial, initial);
  return list_ != nullptr;
}

int ImageList::addIcon(HICON icon) { return list_ ? ImageList_AddIcon(list_, icon) : -1; }
int ImageList::addBitmap(HBITMAP bitmap, COLORREF mask) { return list_ ? ImageList_AddMasked(list_, bitmap, mask) : -1; }
int ImageList::count() const { return list_ ? ImageList_GetImageCount(list_) : 0; }

}  // namespace ql::win
