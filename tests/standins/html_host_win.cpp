#include "tests/standins/html_host_win.h"

#include "frame/copydata.h"
#include "frame/link_win.h"
#include "htmlview/server/server_protocol.h"

namespace ql::standin {

namespace hs = ql::htmlserver;

HtmlMailWindow::HtmlMailWindow(StandinMain* recordTo)
    : recordTo_(recordTo), message_(RegisterWindowMessageA(hs::kRegisteredMessage)) {}

HtmlMailWindow::~HtmlMailWindow() = default;

HWND HtmlMailWindow::serverForm() { return frame::findWindowByProperty(hs::kMainProperty); }

namespace {

struct ControlSearch {
  int id;
  HWND found = nullptr;
};

BOOL CALLBACK matchControl(HWND hwnd, LPARAM lParam) {
  auto* s = reinterpret_cast<ControlSearch*>(lParam);
  char text[64] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  auto prop = reinterpret_cast<INT_PTR>(GetPropA(hwnd, hs::kControlProperty));
  if (prop == s->id || hs::controlText(s->id) == text) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND HtmlMailWindow::findControl(HWND parent, int id) {
  ControlSearch s{id};
  EnumChildWindows(parent, &matchControl, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

int HtmlMailWindow::open(const std::string& caption, int x, int y, int width, int height) {
  if (!hwnd() && !create("QuilloStandinMailWindow", caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                         width, height))
    return -1;
  SetWindowPos(hwnd(), nullptr, x, y, width, height, SWP_NOZORDER);
  ShowWindow(hwnd(), SW_SHOW);
  HWND form = serverForm();
  if (!form) return -1;
  id_ = static_cast<int>(SendMessageA(form, message_, hs::code::kCreate, reinterpret_cast<LPARAM>(hwnd())));
  if (id_ < 0) return -1;
  control_ = findControl(form, id_);
  if (!control_) return -1;
  SetParent(control_, hwnd());
  RECT r{};
  GetClientRect(hwnd(), &r);
  MoveWindow(control_, 0, 0, r.right, r.bottom, TRUE);
  ShowWindow(control_, SW_SHOW);
  return id_;
}

LRESULT HtmlMailWindow::request(int code, LPARAM lParam) {
  return SendMessageA(control_, message_, static_cast<WPARAM>(code), lParam);
}

LRESULT HtmlMailWindow::copyData(int code, const std::string& text) {
  COPYDATASTRUCT cds{};
  cds.dwData = static_cast<ULONG_PTR>(code);
  cds.cbData = static_cast<DWORD>(text.size() + 1);
  cds.lpData = const_cast<char*>(text.c_str());
  return SendMessageA(control_, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd()), reinterpret_cast<LPARAM>(&cds));
}

LRESULT HtmlMailWindow::load(const std::string& source, const std::vector<HtmlPicture>& pictures) {
  std::string text = "SOURCE=" + source + "\r\n";
  for (const HtmlPicture& p : pictures)
    text += "PICTURE=" + p.directory + "\t" + p.name + "\t" + p.fileName + "\t" + p.contentId + "\r\n";
  return copyData(hs::code::kLoad, text);
}

void HtmlMailWindow::destroyControl() {
  if (HWND form = serverForm()) SendMessageA(form, message_, hs::code::kDestroy, id_);
  control_ = nullptr;
}

std::vector<Record> HtmlMailWindow::recordsOf(int code) const {
  std::vector<Record> out;
  for (const Record& r : records_)
    if (r.code == code) out.push_back(r);
  return out;
}

void HtmlMailWindow::record(Record r) {
  r.window = "mail" + std::to_string(id_);
  if (recordTo_) recordTo_->record(r);
  records_.push_back(std::move(r));
}

LRESULT HtmlMailWindow::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == message_) {
    Record r;
    r.message = hs::kRegisteredMessage;
    r.code = static_cast<int>(wParam);
    r.rawWParam = wParam;
    r.number = lParam;
    record(std::move(r));
    return 0;
  }
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    Record r;
    r.message = "WM_COPYDATA";
    r.code = static_cast<int>(cds->dwData);
    r.rawWParam = wParam;
    r.isText = true;
    r.bytes = cds->cbData;
    r.text = frame::copyDataText(static_cast<const char*>(cds->lpData), cds->cbData);
    record(std::move(r));
    return 1;
  }
  if (msg == WM_SIZE && control_) {
    MoveWindow(control_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace ql::standin
