/*
 * Fills a tree view with Outlook's folder tree and reports which node the user picked.
 * OutlookTree::fill clears the control and its node map, creates the image list on first use,
 * reads the folders and inserts them depth first, recording each inserted item handle with the
 * choice built from its folder. chosen then looks up the current selection in that map. The images
 * are drawn here at run time as one bitmap strip, and the image list belongs to the OutlookTree,
 * which destroys it.
 */
#include "importer/wizard/outlook_page_win.h"

#include <vector>

#include "importer/wizard/outlook_import_win.h"

namespace ql::importer::wizard {
namespace {

constexpr int kImageSize = 16;
// The mail folder image is the last one, so the strip holds images 0 through kMailFolderImage.
constexpr int kImageCount = kMailFolderImage + 1;

// A folder for every image; the mail folder's (image 5) carries a letter in front.
HIMAGELIST folderImages() {
  // On failure this returns null; images_ then stays null and the next fill tries again.
  HIMAGELIST list = ImageList_Create(kImageSize, kImageSize, ILC_COLOR24 | ILC_MASK, kImageCount, 0);
  if (!list) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // One strip kImageCount images wide; ImageList_AddMasked cuts it into 16x16 images from the
  // left, so image i starts at x = 16 * i (image 2 at x = 32).
  HBITMAP strip = CreateCompatibleBitmap(screen, kImageSize * kImageCount, kImageSize);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, strip);
  // Everything left in this colour becomes transparent when the strip is added with it as mask.
  const COLORREF mask = RGB(255, 0, 255);
  HBRUSH background = CreateSolidBrush(mask);
  RECT all{0, 0, kImageSize * kImageCount, kImageSize};
  FillRect(dc, &all, background);
  HBRUSH folder = CreateSolidBrush(RGB(240, 200, 80));
  HBRUSH letter = CreateSolidBrush(RGB(255, 255, 255));
  HPEN edge = CreatePen(PS_SOLID, 1, RGB(120, 90, 20));
  HPEN letterEdge = CreatePen(PS_SOLID, 1, RGB(40, 60, 140));
  for (int i = 0; i < kImageCount; ++i) {
    const int x = i * kImageSize;
    SelectObject(dc, edge);
    SelectObject(dc, folder);
    // The folder's tab, then its body, both shifted by the image's offset x.
    Rectangle(dc, x + 1, 2, x + 7, 5);
    Rectangle(dc, x + 1, 4, x + 15, 14);
    if (i == kMailFolderImage) {
      SelectObject(dc, letterEdge);
      SelectObject(dc, letter);
      // The letter covers the folder's lower right; the two lines from its top left corner down to
      // the middle and up to the right draw its flap.
      Rectangle(dc, x + 5, 7, x + 16, 15);
      MoveToEx(dc, x + 5, 7, nullptr);
      LineTo(dc, x + 10, 11);
      LineTo(dc, x + 16, 6);
    }
  }
  // The strip is deselected before the image list takes it, and the old bitmap goes back into the
  // DC before the DC is deleted.
  SelectObject(dc, old);
  ImageList_AddMasked(list, strip, mask);
  DeleteObject(strip);
  DeleteDC(dc);
  DeleteObject(background);
  DeleteObject(folder);
  DeleteObject(letter);
  DeleteObject(edge);
  DeleteObject(letterEdge);
  return list;
}

}  // namespace

OutlookTree::~OutlookTree() {
  if (images_) ImageList_Destroy(images_);
}

void OutlookTree::fill(HWND tree) {
  // Both are emptied before Outlook is read, so a throw from readOutlookFolders leaves an empty
  // tree and no stale handles in nodes_.
  TreeView_DeleteAllItems(tree);
  nodes_.clear();
  if (!images_) {
    images_ = folderImages();
    TreeView_SetImageList(tree, images_, TVSIL_NORMAL);
  }
  const std::vector<OutlookFolderNode> folders = readOutlookFolders();
  // A generic lambda cannot name itself, so it is passed in as self to recurse into the children.
  auto add = [&](auto& self, const std::vector<OutlookFolderNode>& list, HTREEITEM parent) -> void {
    for (const auto& n : list) {
      TVINSERTSTRUCTA ins{};
      ins.hParent = parent;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      ins.item.pszText = const_cast<char*>(n.name.c_str());
      // The same image is used selected or not, so a node's picture does not change when it is
      // picked.
      ins.item.iImage = ins.item.iSelectedImage = n.image;
      HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
      nodes_[h] = outlookChoice(n);
      self(self, n.children, h);
      // Only nodes with children are expanded, after those children are inserted.
      if (!n.children.empty()) TreeView_Expand(tree, h, TVE_EXPAND);
    }
  };
  add(add, folders, TVI_ROOT);
}

OutlookChoice OutlookTree::chosen(HWND tree) const {
  const auto found = nodes_.find(TreeView_GetSelection(tree));
  // With no selection, or a handle not in the map, the result is a default-constructed choice; the
  // wizard copies its source into the import.
  return found == nodes_.end() ? OutlookChoice{} : found->second;
}

}  // namespace ql::importer::wizard
