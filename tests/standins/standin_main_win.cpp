#include "tests/standins/standin_main_win.h"

#include <cstdio>

#include "base/ansi.h"
#include "base/text.h"
#include "frame/codes.h"
#include "frame/copydata.h"
#include "frame/message_log.h"
#include "win/process_win.h"

namespace ql::standin {

std::string Record::line() const {
  std::string s = window + " " + message + " " + std::to_string(code);
  if (isText)  // line breaks shown as \r and \n, so that one record stays one line
    s += " T " + std::to_string(bytes) + " " + replaceAll(replaceAll(text, "\r", "\\r"), "\n", "\\n");
  else
    s += " N " + std::to_string(number);
  if (!moduleProps.empty()) s += " [" + moduleProps + "]";
  return s;
}

std::string moduleProperties() {
  std::string out;
  for (const char* p : {frame::prop::kCheck, frame::prop::kChecking, frame::prop::kSend, frame::prop::kPingla}) {
    if (!frame::findWindowByProperty(p)) continue;
    if (!out.empty()) out += ",";
    out += std::string(p).substr(std::string("quillo_wndprop_").size());
  }
  // the module windows also take part in broadcasts
  for (const char* p : {frame::prop::kCheck, frame::prop::kSend, frame::prop::kPingla}) {
    HWND w = frame::findWindowByProperty(p);
    if (w && frame::hasProperty(w, frame::prop::kBroadcast)) {
      out += ",broadcast";
      break;
    }
  }
  return out;
}

class StandinMain::Recorder : public win::MessageWindow {
 public:
  Recorder(StandinMain& owner, std::string name, const char* property)
      : owner_(owner), name_(std::move(name)), property_(property) {}

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    const auto& m = owner_.messages_;
    if (msg == WM_CREATE) {
      frame::setProperty(hwnd(), property_);
      return 0;
    }
    if (msg == WM_DESTROY) {
      frame::removeProperty(hwnd(), property_);
      return 0;
    }
    if (msg == m.api || msg == m.check || msg == m.send) {
      Record r = base(msg, wParam);
      r.number = lParam;
      LRESULT answer = 0;
      if (msg == m.api && r.code == frame::kGetUser && !owner_.userDirAnswer.empty())
        answer = GlobalAddAtomA(owner_.userDirAnswer.c_str());
      owner_.record(std::move(r));
      return answer;
    }
    if (msg == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      Record r = base(static_cast<UINT>(wParam), static_cast<WPARAM>(cds->dwData));
      r.isText = true;
      r.bytes = cds->cbData;
      r.text = frame::copyDataText(static_cast<const char*>(cds->lpData), cds->cbData);
      owner_.record(std::move(r));
      return 1;
    }
    return defaultProc(msg, wParam, lParam);
  }

 private:
  Record base(UINT msg, WPARAM wParam) const {
    const auto& m = owner_.messages_;
    Record r;
    r.window = name_;
    r.message = msg == m.api ? frame::msg::kApi : msg == m.check ? frame::msg::kCheck
              : msg == m.send ? frame::msg::kSend : "message " + std::to_string(msg);
    r.rawWParam = wParam;
    r.code = frame::codeFromWParam(wParam);
    if (owner_.recordModuleProps) r.moduleProps = moduleProperties();
    return r;
  }

  StandinMain& owner_;
  std::string name_;
  const char* property_;
};

StandinMain::StandinMain() : messages_(frame::RegisteredMessages::registerAll()) {
  main_ = new Recorder(*this, "main", frame::prop::kMain);
  main_->create("QuilloStandinMain", "Quillo");
  listener_ = new Recorder(*this, "broadcast", frame::prop::kBroadcast);
  listener_->create("QuilloStandinListener", "Quillo listener");
}

StandinMain::~StandinMain() {
  delete main2_;
  delete listener_;
  delete main_;
}

HWND StandinMain::hwnd() const { return main_->hwnd(); }

std::vector<Record> StandinMain::recordsOf(int code) const {
  std::vector<Record> out;
  for (const auto& r : records_)
    if (r.code == code) out.push_back(r);
  return out;
}

void StandinMain::record(Record r) {
  if (!logFile.empty()) frame::appendToLog(logFile, r.line() + "\r\n");
  if (echo) {
    std::printf("%s\n", ansiToUtf8(r.line()).c_str());
    std::fflush(stdout);
  }
  records_.push_back(r);
  if (cancelOnCode != 0 && r.code == cancelOnCode) {
    cancelOnCode = 0;
    if (r.message == frame::msg::kSend) {
      if (HWND send = frame::findWindowByProperty(frame::prop::kSend))
        PostMessageA(send, messages_.send, static_cast<WPARAM>(frame::kCancelSend), 0);
    } else if (HWND check = frame::findWindowByProperty(frame::prop::kCheck)) {
      PostMessageA(check, messages_.check, static_cast<WPARAM>(frame::kCancelCheck), 0);
    }
  }
  if (newMainOnCode != 0 && r.code == newMainOnCode && !main2_) {
    newMainOnCode = 0;
    main2_ = new Recorder(*this, "main2", frame::prop::kMain);
    main2_->create("QuilloStandinMain", "Quillo");
    frame::removeProperty(main_->hwnd(), frame::prop::kMain);
    frame::broadcast(messages_.api, frame::kNewMainWindow, reinterpret_cast<LPARAM>(main2_->hwnd()), listener_->hwnd());
  }
  if (replaceMainOnCode != 0 && r.code == replaceMainOnCode && !main2_) {
    replaceMainOnCode = 0;
    replaceMain();
  }
  if (restartMainOnCode != 0 && r.code == restartMainOnCode && !main2_) {
    restartMainOnCode = 0;
    replaceMain();
    PostMessageA(main_->hwnd(), WM_CLOSE, 0, 0);  // not from inside its own handler
  }
  if (onRecord) onRecord(r);
}

void StandinMain::replaceMain() {
  if (main2_) return;
  main2_ = new Recorder(*this, "main2", frame::prop::kMain);
  main2_->create("QuilloStandinMain", "Quillo");
  frame::removeProperty(main_->hwnd(), frame::prop::kMain);
}

namespace {
constexpr int kStartAttempts = 5;

void reportStartFailure(const std::string& what, const std::string& target, int attempt) {
  std::fprintf(stderr, "%s %s failed (attempt %d of %d): %s\n", what.c_str(), target.c_str(), attempt, kStartAttempts,
               ansiToUtf8(win::systemErrorText(GetLastError())).c_str());
  std::fflush(stderr);
}
}  // namespace

HANDLE startProgramRetrying(const std::string& exe, const std::string& args) {
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    if (HANDLE process = win::startProgram(exe, args)) return process;
    reportStartFailure("starting", exe, attempt);
    Sleep(200 * attempt);
  }
  return nullptr;
}

HANDLE StandinMain::startModule(const std::string& exe, const std::string& prefix, const std::string& params,
                                const std::string& tempDir, std::string* paramFile, const std::string& suffix) {
  char path[MAX_PATH];
  bool written = false;
  for (int attempt = 1; attempt <= kStartAttempts && !written; ++attempt) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (GetTempFileNameA(tempDir.c_str(), "qlp", 0, path))
      file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      reportStartFailure("writing the parameter file in", tempDir, attempt);
      Sleep(200 * attempt);
      continue;
    }
    DWORD count = 0;
    written = WriteFile(file, params.data(), static_cast<DWORD>(params.size()), &count, nullptr) && count == params.size();
    CloseHandle(file);
    if (!written) reportStartFailure("writing the parameter file", path, attempt);
  }
  if (!written) return nullptr;
  if (paramFile) *paramFile = path;
  return startProgramRetrying(exe, prefix + path + suffix);
}

int StandinMain::waitFor(HANDLE process, DWORD timeoutMs) {
  if (!process) return -1;
  bool ended = win::pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, timeoutMs);
  if (!ended) {
    TerminateProcess(process, 99);
    CloseHandle(process);
    return -1;
  }
  win::pumpUntil([] { return false; }, 300);  // posted broadcasts
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

}  // namespace ql::standin
