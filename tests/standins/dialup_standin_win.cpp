// Stand-in for the client's dial-up module QLINET32.EXE. Tests copy it into the program folder
// under that name. Every start appends its command line to "qlinet32_calls.txt" beside it; what
// it answers comes from the first line of "qlinet32_standin.txt" beside it:
//   a number  post that "Quillo_Api" code to the answer window (field 2), e.g. -20200
//   wait      show a window carrying "quillo_wndprop_inet" and wait (30 s at most) for the
//             cancel -20202, noted as the line "CANCEL" in the calls file
//   exit      end without an answer
// A hang-up command line (empty answer window) is only recorded.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frame/codes.h"
#include "frame/link_win.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace {

void record(const std::string& dir, const std::string& line) {
  std::ofstream(dir + "qlinet32_calls.txt", std::ios::binary | std::ios::app) << line << "\r\n";
}

std::vector<std::string> fields(const std::string& commandLine) {
  std::vector<std::string> out;
  auto start = commandLine.find("QLINET32\\QUILLO;");
  if (start == std::string::npos) return out;
  std::string rest = commandLine.substr(start + 16);
  for (auto semi = rest.find(';'); semi != std::string::npos; semi = rest.find(';')) {
    out.push_back(rest.substr(0, semi));
    rest.erase(0, semi + 1);
  }
  return out;
}

class CancelWindow : public ql::win::MessageWindow {
 public:
  explicit CancelWindow(UINT api) : api_(api) {}
  bool cancelled = false;

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == api_ && ql::frame::codeFromWParam(wParam) == ql::frame::kNetCancelled) {
      cancelled = true;
      return 0;
    }
    return defaultProc(msg, wParam, lParam);
  }

 private:
  UINT api_;
};

}  // namespace

int main() {
  const std::string dir = ql::win::programDirectory();
  const std::string commandLine = ql::win::rawCommandLine();
  record(dir, commandLine);
  std::string behaviour;
  std::ifstream(dir + "qlinet32_standin.txt") >> behaviour;
  const std::vector<std::string> f = fields(commandLine);
  if (f.size() < 2 || f[1].empty() || behaviour == "exit") return 0;

  const UINT api = RegisterWindowMessageA(ql::frame::msg::kApi);
  HWND answerWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(f[1].c_str(), nullptr, 10)));
  if (behaviour == "wait") {
    CancelWindow window(api);
    if (!window.create("QlInetStandin", "QLINET32")) return 1;
    ql::frame::setProperty(window.hwnd(), ql::frame::prop::kInet);
    ql::win::pumpUntil([&] { return window.cancelled; }, 30000);
    if (window.cancelled) record(dir, "CANCEL");
    return 0;
  }
  PostMessageA(answerWindow, api, static_cast<WPARAM>(std::atoi(behaviour.c_str())), 0);
  return 0;
}
