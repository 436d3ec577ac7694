/*
 * Draws the 16-by-16 node pictures for the wizard's source trees into an image list, fills a tree
 * view from nested SourceNode lists, and wraps the shell's folder dialog. Each picture is painted
 * on magenta, which ImageList_AddMasked makes transparent. A node's state, cast to int, is used as
 * the tree item's state image index, so that value selects its picture. addSourceNodes records the
 * path of every item it inserts, keyed by the item's handle.
 */
#include "importer/wizard/folder_tree_pages_win.h"

#include <shlobj.h>

#include "base/ansi.h"

namespace ql::importer::wizard {
namespace {

// Edge length of each picture, in pixels.
constexpr int kSize = 16;

// A folder: a tab and a body in the folder colour.
void drawFolder(HDC dc, COLORREF fill) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 96, 0));
  // The old pen and brush are put back before the new ones are deleted, because a GDI object still
  // selected into a device context must not be deleted.
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  Rectangle(dc, 1, 3, 8, 6);
  // The tab spans rows 3 to 5 and the body starts at row 5, so the two overlap by one row.
  Rectangle(dc, 1, 5, 15, 14);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// A mailbox: a letter with its flap.
void drawMailbox(HDC dc, COLORREF edge) {
  HPEN pen = CreatePen(PS_SOLID, 1, edge);
  // The stock white brush is only selected, never deleted.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH)), oldPen = SelectObject(dc, pen);
  Rectangle(dc, 1, 3, 15, 13);
  MoveToEx(dc, 1, 3, nullptr);
  // The flap: a line from the top-left corner down to the middle, then up to the top-right corner.
  LineTo(dc, 8, 9);
  LineTo(dc, 15, 2);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

}  // namespace

HIMAGELIST createNodePictures() {
  // Room for five images, with no growth beyond that.
  HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR24 | ILC_MASK, 5, 0);
  HDC screen = GetDC(nullptr);
  // A memory DC compatible with the screen, so every bitmap takes the screen's colour format.
  HDC dc = CreateCompatibleDC(screen);
  const COLORREF mask = RGB(255, 0, 255);
  for (int picture = 0; picture <= 4; ++picture) {
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSize, kSize);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, kSize, kSize};
    // The whole picture is first filled with the mask colour; whatever is not drawn over stays
    // transparent.
    HBRUSH background = CreateSolidBrush(mask);
    FillRect(dc, &all, background);
    DeleteObject(background);
    // picture 0 stays empty: state image indexes count from 1
    switch (picture) {
      case 1: drawMailbox(dc, RGB(0, 64, 160)); break;
      case 2: drawFolder(dc, RGB(160, 200, 255)); break;
      case 3: drawFolder(dc, RGB(255, 220, 96)); break;
      case 4: drawMailbox(dc, RGB(160, 64, 0)); break;
      default: break;
    }
    // The bitmap is deselected from the DC before it is added to the list and then deleted.
    SelectObject(dc, old);
    ImageList_AddMasked(list, bitmap, mask);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return list;
}

void addSourceNodes(HWND tree, const std::vector<SourceNode>& nodes, std::map<HTREEITEM, std::string>& paths) {
  // The lambda receives itself as a parameter so that it can recurse, because a lambda cannot name
  // itself.
  auto add = [&](auto& self, const std::vector<SourceNode>& list, HTREEITEM parent) -> void {
    for (const SourceNode& n : list) {
      TVINSERTSTRUCTA ins{};
      ins.hParent = parent;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT | TVIF_STATE;
      // pszText is not const in the struct. The insert message only reads the text.
      ins.item.pszText = const_cast<char*>(n.text.c_str());
      // INDEXTOSTATEIMAGEMASK moves the picture index into the item's state image bits; the mask
      // below limits the state to those bits.
      ins.item.state = INDEXTOSTATEIMAGEMASK(static_cast<int>(n.state));
      ins.item.stateMask = TVIS_STATEIMAGEMASK;
      HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
      // Every node gets an entry, folders included.
      paths[h] = n.path;
      self(self, n.children, h);
      // Expansion comes after the children are inserted, because a node without children cannot
      // expand.
      if (!n.children.empty()) TreeView_Expand(tree, h, TVE_EXPAND);
    }
  };
  add(add, nodes, TVI_ROOT);
}

namespace {

int CALLBACK selectStart(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  // With wParam TRUE, the data is a path string. Zero data, meaning there is no start directory,
  // leaves the dialog's default selection.
  if (msg == BFFM_INITIALIZED && data) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

}  // namespace

bool chooseDirectory(HWND owner, const std::string& title, const std::string& startDir, std::string& dir) {
  std::string start = startDir;
  // A trailing backslash is cut except on a drive root: "D:\Mail\" becomes "D:\Mail", but "C:\"
  // (three characters) stays.
  if (start.size() > 3 && start.back() == '\\') start.pop_back();
  // The ANSI dialog needs the title in the ANSI code page rather than UTF-8.
  const std::string ansiTitle = ql::utf8ToAnsi(title);
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.lpszTitle = ansiTitle.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
  info.lpfn = &selectStart;
  // The pointer stays valid for the dialog's lifetime, because start lives until the function
  // returns.
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  bool chosen = false;
  if (PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info)) {
    char path[MAX_PATH + 1] = {};
    // A selection with no file system path leaves chosen false and dir unchanged.
    if (SHGetPathFromIDListA(item, path)) {
      dir.assign(path);
      chosen = true;
    }
    // The item list from the dialog is freed whether or not it yielded a path.
    CoTaskMemFree(item);
  }
  return chosen;
}

}  // namespace ql::importer::wizard
