#pragma once
// The HTML viewer control: a child window that shows a mail's HTML part with the engine's
// layout, scrolls with the keyboard, the wheel and its scroll bars, selects text with the mouse
// (Ctrl+A all of it), copies it (Ctrl+C, WM_COPY) as Unicode text, and tells its parent of a
// clicked link through WM_NOTIFY. Pictures come only from the parts the caller hands over.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "htmlview/engine/dom.h"
#include "htmlview/engine/layout.h"
#include "htmlview/painter_win.h"
#include "htmlview/pictures_win.h"
#include "htmlview/text_measure_win.h"

namespace ql::html {

inline constexpr char kHtmlViewClass[] = "QuilloHtmlView";

// WM_NOTIFY code sent to the parent when a link was clicked (pressed and released on the same
// link without selecting); lParam points to an HtmlViewLink.
inline constexpr UINT kHtmlViewLinkClicked = 0x8001;

struct HtmlViewLink {
  NMHDR header;
  const char* href;  // UTF-8, as the mail wrote it; valid during the notification
  int index;         // into the layout's links
};

class HtmlView {
 public:
  // Registers the window class once per process (also done by create()).
  static bool registerClass();
  static HWND create(HWND parent, int id, const RECT& r,
                     DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                     DWORD exStyle = WS_EX_CLIENTEDGE);
  // The control object behind a window of the class, null for any other window.
  static HtmlView* of(HWND hwnd);

  // Shows the bytes of an HTML part (decoded by `charset`, else by its <meta>, else UTF-8 or
  // 1252); scrolled to the top, nothing selected.
  void setHtml(std::string_view bytes, std::string_view charset = {});
  // The pictures the parts of the mail give (before setHtml, or call relayout()).
  PictureSet& pictures() { return pictures_; }
  // Default text and background colours, link colour, fonts (taken by the next layout; the
  // shown document is laid out again).
  void setDefaults(const StyleDefaults& defaults);
  const StyleDefaults& defaults() const { return defaults_; }
  void relayout();

  // Pictures shown (the default) or left as empty frames of their declared size.
  void setShowPictures(bool on);
  bool showPictures() const { return showPictures_; }
  // Scrolls to the element whose id (or, for <a>, name) is `name`; false when there is none.
  bool scrollToAnchor(std::string_view name);
  // A clicked link goes to `handler` instead of a WM_NOTIFY to the parent (for a parent in
  // another process, which cannot read the notification's pointers).
  void setLinkHandler(std::function<void(const Link&)> handler) { linkHandler_ = std::move(handler); }

  void selectAll();
  void clearSelection();
  // The selected text (all of it: the document's text in reading order).
  std::string selectedText() const;
  // Puts the selected text on the clipboard as CF_UNICODETEXT; false when nothing is selected.
  bool copy();

  int scrollY() const { return scrollY_; }
  int scrollX() const { return scrollX_; }
  void scrollTo(int x, int y);
  const Layout& layout() const { return layout_; }
  const Document& document() const { return document_; }
  // The client point where a document point is shown at the current scroll position.
  POINT clientPoint(int x, int y) const { return {x - scrollX_, y - scrollY_}; }
  HWND hwnd() const { return hwnd_; }

 private:
  explicit HtmlView(HWND hwnd) : hwnd_(hwnd) {}
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void layoutForWidth(int width);
  void updateScrollBars();
  void paint(HDC dc, const RECT& clip);
  void onKey(WPARAM key);
  void onScroll(int bar, WPARAM wParam);
  POINT documentPoint(LPARAM lParam) const;
  RECT clientRect() const;

  HWND hwnd_;
  std::string bytes_, charset_;
  Document document_;
  Layout layout_;
  StyleDefaults defaults_;
  PictureSet pictures_;
  GdiTextMeasure fonts_;
  int laidOutWidth_ = -1;
  int scrollX_ = 0, scrollY_ = 0;
  Selection selection_;
  bool all_ = false;     // everything selected (Ctrl+A): copied as the document's text
  bool dragging_ = false;
  int pressedLink_ = -1;
  bool showPictures_ = true;
  std::function<void(const Link&)> linkHandler_;
};

}  // namespace ql::html
