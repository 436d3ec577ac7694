// Shows an HTML file in the viewer control, for trying the engine by hand and for the
// screenshot tests: htmlview_test_viewer FILE [WIDTH HEIGHT]. The PNG, JPEG and GIF files
// beside FILE are handed over as the mail's parts "cid:<file name>"; nothing else is loaded.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "htmlview/html_view_win.h"

namespace {

// The id by which frameProc finds the control through GetDlgItem.
constexpr int kViewId = 100;

// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void addPicturesBeside(ql::html::PictureSet& pictures, const std::string& file) {
  // The folder with its trailing separator; without one, npos + 1 wraps to 0 and the folder is
  // empty, so the pattern searches the current directory.
  std::string folder = file.substr(0, file.find_last_of("\\/") + 1);
  for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.gif"}) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      pictures.add(found.cFileName, readFile(folder + found.cFileName));
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
}

LRESULT CALLBACK frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      // The control always fills the whole client area.
      MoveWindow(GetDlgItem(hwnd, kViewId), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      // Focus goes to the control so keys reach it.
      SetFocus(GetDlgItem(hwnd, kViewId));
      return 0;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lParam);
      if (n->code == ql::html::kHtmlViewLinkClicked) {
        // shown, never opened: the program around the viewer decides about links
        auto* link = reinterpret_cast<ql::html::HtmlViewLink*>(lParam);
        // The caption shows the href, so a click is visible without anything being opened.
        SetWindowTextA(hwnd, (std::string("Link: ") + link->href).c_str());
      }
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // Without a file name a usage message is shown and the program exits with 2.
  if (__argc < 2) {
    MessageBoxA(nullptr, "Aufruf: htmlview_test_viewer DATEI [BREITE HÖHE]", "HTML-Ansicht", MB_OK);
    return 2;
  }
  std::string file = __argv[1];
  // Width and height are taken only when both are given; otherwise the window is 760 by 560.
  int width = __argc > 3 ? std::atoi(__argv[2]) : 760;
  int height = __argc > 3 ? std::atoi(__argv[3]) : 560;
  WNDCLASSA wc{};
  wc.lpfnWndProc = frameProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "QuilloHtmlTestViewer";
  RegisterClassA(&wc);
  std::string name = file.substr(file.find_last_of("\\/") + 1);
  HWND frame = CreateWindowExA(0, wc.lpszClassName, (name + " - HTML-Ansicht").c_str(), WS_OVERLAPPEDWINDOW, 10, 10,
                               width, height, nullptr, nullptr, instance, nullptr);
  RECT client;
  GetClientRect(frame, &client);
  HWND view = ql::html::HtmlView::create(frame, kViewId, client);
  ql::html::HtmlView* control = ql::html::HtmlView::of(view);
  // Without the control there is nothing to show, so the program exits with 1.
  if (!control) return 1;
  addPicturesBeside(control->pictures(), file);
  control->setHtml(readFile(file));
  ShowWindow(frame, show);
  SetFocus(view);
  MSG msg;
  // GetMessageA returns -1 on error, so `> 0` ends the loop on that as well as on WM_QUIT.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
