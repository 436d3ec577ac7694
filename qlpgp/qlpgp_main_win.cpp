// qlpgp.exe: the PGP plug-in. A hidden window (frmMain) takes the main program's requests,
// carries out the actions one at a time from its action timer and replies by WM_COPYDATA.
#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "classes/subclass_win.h"
#include "qldcls32.h"
#include "qlpgp/action_runner.h"
#include "qlpgp/gnupg_server_win.h"
#include "qlpgp/passphrase/passphrase_service_win.h"
#include "qlpgp/pgp_library_win.h"
#include "qlpgp/plugin_protocol.h"
#include "win/message_window_win.h"

namespace ql::qlpgp {
namespace {

// These are timer ids on the hidden window. The action timer's 1 ms interval makes an action start
// from the message loop after the WM_COPYDATA handler has returned, so the sender's SendMessage is
// not held up by the action.
constexpr UINT_PTR kActionTimer = 1;
constexpr UINT_PTR kUncacheTimer = 2;
constexpr UINT kActionInterval = 1;
// One tick a minute; uncacheTick counts the ticks as minutes.
constexpr UINT kUncacheInterval = 60000;
// Posted rather than handled at once, so ending always runs from the queue and can wait for a
// running action.
constexpr UINT kEndPlugin = WM_APP + 1;

// Values longer than the 1023 characters the buffer holds come back cut short; n is the count
// actually copied.
std::string readIni(const std::string& file, const char* section, const char* key, const char* fallback) {
  char value[1024] = {};
  DWORD n = GetPrivateProfileStringA(section, key, fallback, value, sizeof value, file.c_str());
  return std::string(value, n);
}

bool isDirectory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Only CF_TEXT is read; the result is empty when there is no text or the clipboard cannot be
// opened.
std::string clipboardText(HWND owner) {
  std::string text;
  if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(owner)) return text;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

void putClipboardText(HWND owner, const std::string& text, bool empty = true) {
  if (!OpenClipboard(owner)) return;
  if (empty) EmptyClipboard();
  if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    char* p = static_cast<char*>(GlobalLock(h));
    memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    // On success the clipboard takes ownership of the memory; only a failed SetClipboardData
    // leaves it to be freed here.
    if (!SetClipboardData(CF_TEXT, h)) GlobalFree(h);
  }
  CloseClipboard();
}

class PluginWindow;

// frmMain as the handler object of the subclassing service.
class HookHandler : public ISubclass {
 public:
  explicit HookHandler(PluginWindow& owner) : owner_(owner) {}
  // Answers for IUnknown, IDispatch and ISubclass only; the IDispatch methods below are stubs.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    bool known = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, __uuidof(ISubclass));
    *out = known ? this : nullptr;
    if (known) AddRef();
    return known ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }  // lives in the window
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_MsgResponse(EMsgResponse* r) override {
    *r = emrConsume;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_MsgResponse(EMsgResponse) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE WindowProc(LONG, LONG msg, LONG_PTR wParam, LONG_PTR lParam, LONG_PTR* result) override;

 private:
  PluginWindow& owner_;
  long refs_ = 1;
};

// Hidden window that takes the main program's requests and queues the actions for runner_. It is
// also the runner's host and the passphrase source handed to the backends.
class PluginWindow : public win::MessageWindow, public ActionHost, public PassphraseSource {
 public:
  explicit PluginWindow(const StartLine& start) : start_(start), hooks_(*this) {}

  // Hooks are attached before the start line is checked, so shutDown, which detaches them, can run
  // on either path. A failed check sends kStartFailed with the reason and returns 0 without
  // entering a message loop.
  int run() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (!create("QuilloPgpPlugin", "qlpgp", WS_OVERLAPPED)) return 1;
    message_ = RegisterWindowMessageA(kPluginMessageName);
    SetPropA(hwnd(), kPluginWindowProperty, reinterpret_cast<HANDLE>(1));
    for (UINT m : hookedMessages()) classes::attachMessage(&hooks_, hwnd(), m);
    hooked_ = true;
    HWND main = reinterpret_cast<HWND>(start_.mainWindow);
    int failure = 0;
    std::string dir = start_.userDir.substr(0, start_.userDir.empty() ? 0 : start_.userDir.size() - 1);
    // Checked in order, so only the first failing condition is reported.
    if (start_.messageNumber != message_) failure = kMessageNumberDiffers;
    else if (dir.empty() || !isDirectory(dir)) failure = kUserDirMissing;
    else if (!fileExists(iniPath())) failure = kNoUserIni;
    if (failure) {
      if (main) SendMessageA(main, message_, kStartFailed, failure);
      shutDown();
      return 0;
    }
    readOptions();
    state_ = kReady;
    SetTimer(hwnd(), kUncacheTimer, kUncacheInterval, nullptr);
    SendMessageA(main, message_, kStarted, reinterpret_cast<LPARAM>(hwnd()));
    // Moved far off screen, so showing it during an action keeps it out of view.
    SetWindowPos(hwnd(), nullptr, -30000, -30000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return win::runMessageLoop();
  }

  LRESULT hooked(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The registered message's wParam selects the request, and its result is returned to the
    // sender.
    if (msg == message_) return request(static_cast<unsigned>(wParam), lParam);
    switch (msg) {
      case WM_COPYDATA: return copyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      case WM_POWERBROADCAST:
        // wParam values 4 and 5 are PBT_APMSUSPEND and PBT_APMSTANDBY; uncacheOnSuspend also
        // covers WM_COMPACTING, the low-memory notice.
        if ((wParam == 4 || wParam == 5) && options_.uncacheOnSuspend) forget();
        return TRUE;
      case WM_COMPACTING:
        if (options_.uncacheOnSuspend) forget();
        return 0;
    }
    return 0;
  }

  // ActionHost
  std::string clipboardText() override { return qlpgp::clipboardText(hwnd()); }
  void setClipboardText(const std::string& text) override { putClipboardText(hwnd(), text); }
  // SendMessage blocks until the owner has handled the data, so bytes need only live for this
  // call. wParam carries the registered message number, not a window handle.
  void reply(std::uintptr_t owner, unsigned kind, const std::string& bytes) override {
    COPYDATASTRUCT cds{};
    cds.dwData = kind;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = const_cast<char*>(bytes.data());
    SendMessageA(reinterpret_cast<HWND>(owner), WM_COPYDATA, message_, reinterpret_cast<LPARAM>(&cds));
  }
  // Each backend is created on first use and kept, so a later switch of options_.backend goes to
  // the other kept object. With no backend configured, none_ is returned.
  PgpBackend& backend() override {
    switch (options_.backend) {
      case Backend::PgpLibrary:
        if (!libraryBackend_) libraryBackend_ = std::make_unique<LibraryBackend>(library_, options_, *this);
        return *libraryBackend_;
      case Backend::GnuPG:
        if (!serverBackend_)
          serverBackend_ = std::make_unique<ServerBackend>(
              [this](std::uintptr_t owner) { return createGnuPGServer(*this, owner); }, options_,
              [](const std::string& p) { return fileExists(p); });
        return *serverBackend_;
      default:
        return none_;
    }
  }
  void forgetPassphrase() override { forget(); }

  // PassphraseSource
  int ask(std::uintptr_t owner, bool previousWrong, std::string& passphrase) override {
    return passphrases_.ask(reinterpret_cast<HWND>(owner), previousWrong, passphrase);
  }
  void forget() override { passphrases_.forget(); }
  void beep() override { MessageBeep(MB_ICONEXCLAMATION); }

 protected:
  // Escape and WM_CLOSE both post kEndPlugin. While an action runs, kEndPlugin only sets
  // endAfterAction_, and takeAction posts it again when the action is done.
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_TIMER:
        if (wParam == kActionTimer) takeAction();
        if (wParam == kUncacheTimer) uncacheTick();
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) PostMessageA(hwnd(), kEndPlugin, 0, 0);
        return 0;
      case kEndPlugin:
        if (running_) {
          endAfterAction_ = true;
        } else {
          shutDown();
          PostQuitMessage(0);
        }
        return 0;
      case WM_CLOSE:
        PostMessageA(hwnd(), kEndPlugin, 0, 0);
        return 0;
    }
    return defaultProc(msg, wParam, lParam);
  }

 private:
  // attach in run and detach in shutDown use this same list, so every hook is removed.
  static std::vector<UINT> hookedMessagesOf(UINT registered) {
    return {WM_COPYDATA, WM_POWERBROADCAST, WM_COMPACTING, registered};
  }
  std::vector<UINT> hookedMessages() const { return hookedMessagesOf(message_); }
  std::string iniPath() const { return start_.userDir + "user.ini"; }

  // Copies the dialog's fields into passphraseOptions_, the options object the passphrase service
  // was built with.
  void readOptions() {
    std::string file = iniPath();
    options_ = readPluginOptions(
        [&](const char* section, const char* key, const char* fallback) { return readIni(file, section, key, fallback); });
    passphraseOptions_.cacheMode = options_.cacheMode;
    passphraseOptions_.mask = options_.mask;
    passphraseOptions_.antiSniffer = options_.antiSniffer;
    passphraseOptions_.randomCaption = options_.randomCaption;
    passphraseOptions_.timeoutMs = options_.timeoutMs;
  }

  // The reverse copy, run by the passphrase service's callback; only cache mode, anti-sniffer and
  // mask are written back to section PGP of user.ini.
  void writePassphraseOptions() {
    options_.cacheMode = passphraseOptions_.cacheMode;
    options_.mask = passphraseOptions_.mask;
    options_.antiSniffer = passphraseOptions_.antiSniffer;
    for (const auto& [key, value] : passphraseOptionsToWrite(options_))
      WritePrivateProfileStringA("PGP", key.c_str(), value.c_str(), iniPath().c_str());
  }

  LRESULT request(unsigned code, LPARAM lParam) {
    switch (code) {
      case kQueryState: return state_;
      case kReloadOptions:
        readOptions();
        // A reload that leaves the cache mode at 0 or 1 forgets the passphrase; modes 2 and 3 keep
        // it.
        if (options_.cacheMode <= 1) forget();
        return 0;
      case kForgetIfMode1:
        if (options_.cacheMode == 1) forget();
        return 0;
      case kEndUnlessMode3:
        if (options_.cacheMode != 3) PostMessageA(hwnd(), kEndPlugin, 0, 0);
        return 0;
      case kEnd:
        PostMessageA(hwnd(), kEndPlugin, 0, 0);
        return 0;
      case kForgetPassphrase:
        forget();
        return 0;
      // Returns -1 when a passphrase is cached and 0 otherwise.
      case kQueryCached: return passphrases_.cache().cached() ? -1 : 0;
      case kClipboardSave:
        // lParam 0 saves the current text. Any other value empties the clipboard and puts the
        // saved text back, so only CF_TEXT content survives the round trip.
        if (lParam == 0) {
          savedClipboard_ = clipboardText();
          clipboardSaved_ = true;
        } else {
          if (OpenClipboard(hwnd())) {
            EmptyClipboard();
            CloseClipboard();
          }
          // An empty saved text leaves the clipboard empty.
          if (clipboardSaved_ && !savedClipboard_.empty()) putClipboardText(hwnd(), savedClipboard_);
          savedClipboard_.clear();
          clipboardSaved_ = false;
        }
        return 0;
    }
    return 0;
  }

  LRESULT copyData(WPARAM wParam, const COPYDATASTRUCT* cds) {
    // Only the low 16 bits are compared, and registered message numbers lie in 0xC000 to 0xFFFF,
    // so they fit. Requests sent with any other wParam get 0.
    if (!cds || (static_cast<unsigned>(wParam) & 0xffffu) != (message_ & 0xffffu)) return 0;
    // cbData gives the length, then the text is cut at its first NUL; a null lpData reads as
    // empty.
    std::string text(static_cast<const char*>(cds->lpData) ? static_cast<const char*>(cds->lpData) : "",
                     cds->lpData ? cds->cbData : 0);
    text = text.substr(0, text.find('\0'));
    switch (cds->dwData) {
      case kIgnored: return 1;
      case kQueryUserDir: {
        std::string dir = toLowerAnsi(trim(replaceAll(text, "\r\n", "")));
        return dir == start_.userDir || dir + "\\" == start_.userDir ? 1 : 0;
      }
      case kDecrypt:
      case kEncryptFile:
      case kEncryptClipboard:
        // every request waits its turn: none replaces another
        runner_.enqueue(static_cast<unsigned>(cds->dwData), text);
        // Only arms the timer; the action runs later from takeAction.
        SetTimer(hwnd(), kActionTimer, kActionInterval, nullptr);
        return 1;
    }
    return 0;
  }

  void takeAction() {
    // Killed first so the 1 ms timer does not keep firing; it is re-armed below only while
    // requests remain.
    KillTimer(hwnd(), kActionTimer);
    // a passphrase dialog lets timer messages through while an action runs
    if (running_ || !runner_.pending()) return;
    running_ = true;
    state_ = kRunning;
    // Shown off screen and without activation for the length of the action, then hidden again.
    ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
    runner_.runNext();
    ShowWindow(hwnd(), SW_HIDE);
    state_ = kReady;
    running_ = false;
    // An end requested during the action is carried out now, before any queued request.
    if (endAfterAction_) {
      PostMessageA(hwnd(), kEndPlugin, 0, 0);
      return;
    }
    if (runner_.pending()) SetTimer(hwnd(), kActionTimer, kActionInterval, nullptr);
  }

  void uncacheTick() {
    ++uncacheCount_;
    // With uncacheMinutes 30, the passphrase is forgotten after 30 ticks without a reset; the
    // passphrase service's reset callback sets the count back to 0.
    if (options_.uncacheMinutes > 0 && uncacheCount_ >= options_.uncacheMinutes) {
      forget();
      uncacheCount_ = 0;
    }
  }

  // Stops both timers before unloading the library and forgetting the passphrase, and detaches the
  // hooks only if run attached them.
  void shutDown() {
    state_ = kShuttingDown;
    KillTimer(hwnd(), kActionTimer);
    KillTimer(hwnd(), kUncacheTimer);
    library_.unload();
    forget();
    RemovePropA(hwnd(), kPluginWindowProperty);
    if (hooked_)
      for (UINT m : hookedMessages()) classes::detachMessage(&hooks_, hwnd(), m);
    hooked_ = false;
  }

  StartLine start_;
  HookHandler hooks_;
  bool hooked_ = false;
  UINT message_ = 0;
  int state_ = kStarting;
  PluginOptions options_;
  PassphraseOptions passphraseOptions_;
  // Members are built in declaration order, so passphraseOptions_ exists before passphrases_ is
  // given it, and options_ exists before runner_.
  PassphraseService passphrases_{passphraseOptions_, [this] { writePassphraseOptions(); },
                                 [this] { uncacheCount_ = 0; }};
  int uncacheCount_ = 0;
  ActionRunner runner_{*this, options_};
  bool running_ = false;
  bool endAfterAction_ = false;
  PgpLibraryDll library_;
  std::unique_ptr<LibraryBackend> libraryBackend_;
  std::unique_ptr<ServerBackend> serverBackend_;
  NoBackend none_;
  std::string savedClipboard_;
  bool clipboardSaved_ = false;
};

// The window's result for the message becomes the message's result.
HRESULT HookHandler::WindowProc(LONG, LONG msg, LONG_PTR wParam, LONG_PTR lParam, LONG_PTR* result) {
  *result = owner_.hooked(static_cast<UINT>(msg), static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  return S_OK;
}

}  // namespace
}  // namespace ql::qlpgp

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  // OLE is set up before the window exists. The inner scope ends the window and its members,
  // library_ included, before OleUninitialize.
  OleInitialize(nullptr);
  int rc;
  {
    ql::qlpgp::PluginWindow window(ql::qlpgp::parseStartLine(commandLine ? commandLine : ""));
    rc = window.run();
  }
  OleUninitialize();
  return rc;
}
