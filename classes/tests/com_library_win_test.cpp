// qldcls32.dll as other programs meet it: registered in the test's own Wine prefix, every class
// created by its ProgID, called late-bound through IDispatch::Invoke and through the vtable.
#include <windows.h>
#include <commctrl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <optional>

#include "base/scrambler.h"
#include "classes/tests/late_binding_win.h"
#include "win/testing/window_testing_win.h"
#include "classes/tests/test_handler_win.h"
#include "classes/text_input_win.h"
#include "classes/user_list.h"
#include "qldcls32.h"
#include "win/message_window_win.h"

namespace {

using namespace ql::win::testing;

// Builds the code an automation caller sees from an error number, in the same form as the kErr
// constants of the subclassing service: 13082 gives 0x80040000 | 0x331A = 0x8004331A.
constexpr HRESULT withFacility(unsigned number) { return static_cast<HRESULT>(0x80040000u | number); }

// Each test runs against a freshly registered DLL. SetUp starts COM, loads the library and calls
// its DllRegisterServer. TearDown unregisters, shuts COM down and only then unloads the module, so
// the unregistration entry point is still mapped when it is called.
class ComLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    module_ = LoadLibraryA("qldcls32.dll");
    ASSERT_TRUE(module_);
    ASSERT_EQ(entry("DllRegisterServer")(), S_OK);
  }
  void TearDown() override {
    if (module_) entry("DllUnregisterServer")();
    CoUninitialize();
    if (module_) FreeLibrary(module_);
  }
  using Entry = HRESULT(STDAPICALLTYPE*)();
  // GetProcAddress returns a generic FARPROC; the cast through void* gives it the no-argument
  // STDAPI signature that DllRegisterServer and DllUnregisterServer share.
  Entry entry(const char* name) { return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module_, name))); }

  // The object of `progId` as its own dual interface.
  template <class Interface>
  Interface* create(const wchar_t* progId) {
    // The object is created through IDispatch, as a script would do it. The dual interface is then
    // asked for and the IDispatch reference dropped, so the caller owns only the reference
    // returned, or gets null when either step fails.
    IDispatch* object = createByProgId(progId);
    if (!object) return nullptr;
    Interface* typed = nullptr;
    object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&typed));
    object->Release();
    return typed;
  }

  HMODULE module_ = nullptr;
};

// Owns one reference.
template <class T>
struct Ref {
  T* p;
  explicit Ref(T* p) : p(p) {}
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// The tests hand &b to by-reference arguments, so the callee may replace the string; the
// destructor frees whatever b holds at the end.
struct OwnedBstr {
  BSTR b;
  explicit OwnedBstr(const wchar_t* s) : b(SysAllocString(s)) {}
  ~OwnedBstr() { SysFreeString(b); }
};

TEST_F(ComLibrary, EveryClassIsCreatedByItsProgIdUntilUnregistered) {
  const struct {
    const wchar_t* progId;
    const CLSID* clsid;
    const wchar_t* interfaceName;
  } classes[] = {
      {L"qldcls32.cDialog", &CLSID_cDialog, L"_cDialog"},
      {L"qldcls32.CMsgBox", &CLSID_CMsgBox, L"_CMsgBox"},
      {L"qldcls32.cTitleButton", &CLSID_cTitleButton, L"_cTitleButton"},
      {L"qldcls32.GSubclass", &CLSID_GSubclass, L"_GSubclass"},
      {L"qldcls32.CFileDialog", &CLSID_CFileDialog, L"_CFileDialog"},
      {L"qldcls32.CLogin", &CLSID_CLogin, L"_CLogin"},
  };
  // Each ProgID must resolve to its CLSID. The created object's type information must be named
  // after its dual interface, which is what late binding reads.
  for (const auto& c : classes) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, *c.clsid));
    Ref<IDispatch> object(createByProgId(c.progId));
    ASSERT_TRUE(object);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(object->GetTypeInfo(0, 0, &info), S_OK);
    BSTR name = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, c.interfaceName);
    SysFreeString(name);
    info->Release();
  }
  ITypeLib* library = nullptr;
  ASSERT_EQ(LoadRegTypeLib(LIBID_qldcls32, 1, 0, 0, &library), S_OK);
  library->Release();

  // After unregistering, every ProgID, CLSID and the type library must be gone; TearDown then
  // calls DllUnregisterServer a second time and ignores its result.
  ASSERT_EQ(entry("DllUnregisterServer")(), S_OK);
  for (const auto& c : classes) {
    CLSID clsid;
    EXPECT_NE(CLSIDFromProgID(c.progId, &clsid), S_OK);
    IDispatch* object = nullptr;
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
  }
  EXPECT_NE(LoadRegTypeLib(LIBID_qldcls32, 1, 0, 0, &library), S_OK);
}

TEST_F(ComLibrary, MessageBoxLateBoundAndThroughTheVtable) {
  Ref<IDispatch> late(createByProgId(L"qldcls32.CMsgBox"));
  ASSERT_TRUE(late);
  {
    // late-bound, as a script calls it; the user answers with the other button
    OwnedBstr title(L"Frage");
    long owner = 0, timeout = 0;
    // Yes is pressed although MB_DEFBUTTON2 makes No the default, so the result shows the pressed
    // button and not the default.
    Driver user([] {
      HWND box = waitForWindow("Frage", 15000, "#32770");
      if (box) pressButton(box, IDYES);
    });
    // The last three arguments are passed by reference, as a script passes its variables.
    auto r = call(late.p, L"MsgBox", {Arg(L"Weiter?"), Arg(MB_YESNO | MB_DEFBUTTON2), Arg::ref(&title.b),
                                      Arg::ref(&owner), Arg::ref(&timeout)});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(V_I4(&r.value.v), IDYES);
  }
  // through the vtable, without a title: "Quillo", and the time-out answers with the default
  Ref<_CMsgBox> typed(create<_CMsgBox>(L"qldcls32.CMsgBox"));
  ASSERT_TRUE(typed);
  bool seen = false;
  {
    Driver look([&] { seen = waitForWindow("Quillo", 15000, "#32770") != nullptr; });
    // Arg::missing marks an omitted optional argument the automation way, as VT_ERROR holding
    // DISP_E_PARAMNOTFOUND; only timeout carries a value.
    Arg noTitle = Arg::missing(), noOwner = Arg::missing(), timeout(1000);
    long result = 0;
    OwnedBstr prompt(L"Gleich vorbei");
    ASSERT_EQ(typed->MsgBox(prompt.b, MB_YESNO | MB_DEFBUTTON2, &noTitle.v, &noOwner.v, &timeout.v, &result), S_OK);
    // No thread presses a button here; with Yes/No and the second button as default, the
    // time-out's answer is IDNO.
    EXPECT_EQ(result, IDNO);
  }
  EXPECT_TRUE(seen);
}

TEST_F(ComLibrary, TextInputLateBoundAndThroughTheVtable) {
  Ref<IDispatch> late(createByProgId(L"qldcls32.cDialog"));
  ASSERT_TRUE(late);
  OwnedBstr result(L"alt");
  {
    // the optional arguments left out take their defaults
    Driver user([] {
      HWND dialog = waitForWindow("Eingabe");
      if (!dialog) return;
      // The text is put into the edit control by its id, where typing would leave it, before OK is
      // pressed.
      SendMessageA(GetDlgItem(dialog, ql::classes::kTextInputBoxId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("neu"));
      pressButton(dialog, IDOK);
    });
    // Only the first four arguments are passed; the method's remaining optional parameters keep
    // their defaults.
    auto r = call(late.p, L"DlgTextInput", {Arg(0L), Arg(L"Eingabe"), Arg::ref(&result.b), Arg(L"Vorgabe")});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(V_VT(&r.value.v), VT_BOOL);
    EXPECT_EQ(V_BOOL(&r.value.v), VARIANT_TRUE);
  }
  EXPECT_STREQ(result.b, L"neu");

  Ref<_cDialog> typed(create<_cDialog>(L"qldcls32.cDialog"));
  ASSERT_TRUE(typed);
  OwnedBstr title(L"Abgelaufen"), def(L"x"), caption(L"");
  VARIANT_BOOL confirmed = VARIANT_TRUE;
  // No thread answers this dialog. confirmed starts as VARIANT_TRUE, so its change to
  // VARIANT_FALSE shows that the dialog ended without confirmation.
  ASSERT_EQ(typed->DlgTextInput(0, title.b, &result.b, def.b, 0, VARIANT_FALSE, VARIANT_TRUE, caption.b, 300,
                                VARIANT_FALSE, &confirmed),
            S_OK);
  EXPECT_EQ(confirmed, VARIANT_FALSE);
  EXPECT_STREQ(result.b, L"neu");  // unchanged by the time-out
}

TEST_F(ComLibrary, SubclassingLateBoundRaisesItsErrors) {
  Ref<IDispatch> late(createByProgId(L"qldcls32.GSubclass"));
  ASSERT_TRUE(late);
  std::vector<std::string> log;
  LoggingWindow window(log);
  // Window handles travel as longs, the integer type these automation methods take.
  const long hwnd = static_cast<long>(reinterpret_cast<LONG_PTR>(window.hwnd()));
  // Saved to show that the last detachment puts the original procedure back.
  const LONG_PTR original = GetWindowLongPtrA(window.hwnd(), GWLP_WNDPROC);
  RecordingHandler first("h1", log, emrPreprocess, 1), second("h2", log, emrConsume, 2);
  ASSERT_EQ(call(late.p, L"AttachMessage", {Arg(&first), Arg(hwnd), Arg(long{kLoggedMessage})}).hr, S_OK);
  ASSERT_EQ(call(late.p, L"AttachMessage", {Arg(&second), Arg(hwnd), Arg(long{kLoggedMessage})}).hr, S_OK);
  // Both handlers sit on the same message; the send returns 2, and the log shows the old
  // procedure, then h1, then h2.
  EXPECT_EQ(SendMessageA(window.hwnd(), kLoggedMessage, 0, 0), 2);
  const std::string m = std::to_string(kLoggedMessage);
  EXPECT_EQ(log, (std::vector<std::string>{"old", "h1:" + m, "h2:" + m}));

  // A handler that is already on the message cannot be attached again. Late-bound, the error
  // arrives as DISP_E_EXCEPTION, with its code, source and text in the EXCEPINFO.
  auto again = call(late.p, L"AttachMessage", {Arg(&second), Arg(hwnd), Arg(long{kLoggedMessage})});
  EXPECT_EQ(again.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(again.error.scode, withFacility(13082));
  EXPECT_EQ(again.source(), "qldcls32.WindowProc");
  EXPECT_EQ(again.description(), "Message already handled by another class");

  auto current = call(late.p, L"CurrentMessage", DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(current.hr, S_OK);
  EXPECT_EQ(V_I4(&current.value.v), 0);  // nothing is being dispatched now

  // through the vtable: the error comes back as the result and in the error information
  Ref<_GSubclass> typed(create<_GSubclass>(L"qldcls32.GSubclass"));
  ASSERT_TRUE(typed);
  // The window is destroyed when its block ends, so gone no longer names a window, and attaching
  // to it raises kErrInvalidWindow (13083).
  HWND gone;
  {
    LoggingWindow closed(log);
    gone = closed.hwnd();
  }
  EXPECT_EQ(typed->AttachMessage(&first, static_cast<long>(reinterpret_cast<LONG_PTR>(gone)), kLoggedMessage),
            withFacility(13083));
  IErrorInfo* info = nullptr;
  // Through the vtable the failure code is returned directly, and the same source and text are
  // left as the thread's error information; GetErrorInfo hands that over and clears it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR source = nullptr, description = nullptr;
  info->GetSource(&source);
  info->GetDescription(&description);
  EXPECT_EQ(narrow(source), "qldcls32.WindowProc");
  EXPECT_EQ(narrow(description), "Invalid window");
  SysFreeString(source);
  SysFreeString(description);
  info->Release();

  // one service object detaches what another attached: the bookkeeping is the window's
  ASSERT_EQ(typed->DetachMessage(&first, hwnd, kLoggedMessage), S_OK);
  ASSERT_EQ(typed->DetachMessage(&second, hwnd, kLoggedMessage), S_OK);
  // Once the second handler is removed no handler remains, so the window gets its original
  // procedure back.
  EXPECT_EQ(GetWindowLongPtrA(window.hwnd(), GWLP_WNDPROC), original);
  // Each handler's count is back where it was before attaching, because each detachment matched
  // the attachment's AddRef.
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(second.refs, 1);
}

// A sink of the caption button's events: counts Click.
class ClickCounter : public StackObject<IDispatch> {
 public:
  int clicks = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // answer is given the button's event dispinterface, DIID___cTitleButton, as the interface this
    // sink accepts.
    return answer(iid, DIID___cTitleButton, out);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    // Only DISPID 1 is counted as a Click; any other id reports DISP_E_MEMBERNOTFOUND.
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    ++clicks;
    return S_OK;
  }
};

// The first point from the right of the caption's middle row where a press is taken by the
// caption button (it captures the mouse); screen coordinates.
std::optional<POINT> pressCaptionButton(HWND hwnd) {
  RECT w;
  GetWindowRect(hwnd, &w);
  // This is the middle row of the caption, below the top frame by half the caption height: with a
  // frame of 4 and a caption of 23 pixels, y is top + 4 + 11.
  const int y = w.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  // The scan runs leftwards from the right edge. Each press that misses is an ordinary caption
  // press, which is why the test window refuses to be moved.
  for (int x = w.right - 1; x > w.left; --x) {
    SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(x, y));
    if (GetCapture() == hwnd) return POINT{x, y};
  }
  return std::nullopt;
}

// A click on the button: pressed and released at its middle.
void clickCaptionButton(HWND hwnd) {
  auto at = pressCaptionButton(hwnd);
  if (!at) return;
  POINT client = *at;
  // While the mouse is captured the release arrives as WM_LBUTTONUP in client coordinates, so the
  // screen point is converted first.
  ScreenToClient(hwnd, &client);
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
}

TEST_F(ComLibrary, CaptionButtonLateBoundRaisesClickThroughItsConnectionPoint) {
  Ref<IDispatch> late(createByProgId(L"qldcls32.cTitleButton"));
  ASSERT_TRUE(late);
  // presses beside the button would start moving the window: it stays where it is
  struct FixedWindow : ql::win::MessageWindow {
    LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
      // The system uses the low four bits of a WM_SYSCOMMAND code, so they are masked off before
      // the comparison with SC_MOVE.
      if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MOVE) return 0;
      return defaultProc(msg, wParam, lParam);
    }
  } window;
  ASSERT_TRUE(window.create("QlComCaptionWindow", "Knopf", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 300, 200));
  const long hwnd = static_cast<long>(reinterpret_cast<LONG_PTR>(window.hwnd()));
  // Style and position are set before SubClass, so the button is already configured when it joins
  // the window; Style is read back afterwards.
  ASSERT_EQ(call(late.p, L"Style", DISPATCH_PROPERTYPUT, {Arg(4L)}).hr, S_OK);
  ASSERT_EQ(call(late.p, L"PositionFromRight", DISPATCH_PROPERTYPUT, {Arg(2L)}).hr, S_OK);
  ASSERT_EQ(call(late.p, L"SubClass", {Arg(hwnd)}).hr, S_OK);
  auto style = call(late.p, L"Style", DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(V_I4(&style.value.v), 4);

  // the event interface, as a script host finds it
  IProvideClassInfo* provide = nullptr;
  // A script host finds the events through IProvideClassInfo, and its coclass type information
  // must be the one for cTitleButton.
  ASSERT_EQ(late->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provide)), S_OK);
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(provide->GetClassInfo(&coclass), S_OK);
  provide->Release();
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualCLSID(attr->guid, CLSID_cTitleButton));
  coclass->ReleaseTypeAttr(attr);
  coclass->Release();

  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(late->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  Ref<IConnectionPointContainer> containerRef(container);
  IConnectionPoint* point = nullptr;
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(DIID___cTitleButton, &point), S_OK);
  Ref<IConnectionPoint> pointRef(point);
  ClickCounter sink;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

  auto at = pressCaptionButton(window.hwnd());
  ASSERT_TRUE(at);
  // the second button width from the right: the rightmost one stays free
  RECT w;
  GetWindowRect(window.hwnd(), &w);
  // With an SM_CXSIZE of 18, the press must lie more than 16 pixels from the right edge, beyond
  // the first button-wide slot.
  EXPECT_GT(w.right - at->x, GetSystemMetrics(SM_CXSIZE) - 2);
  POINT client = *at;
  ScreenToClient(window.hwnd(), &client);
  SendMessageA(window.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  EXPECT_EQ(sink.clicks, 1);
  EXPECT_NE(GetCapture(), window.hwnd());

  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  // Unadvise drops the connection's reference, so the sink is back at its count from before
  // Advise.
  EXPECT_EQ(sink.refs, 1);  // let go
  // A click after Unadvise reaches no sink, and the same cookie cannot be unadvised twice.
  clickCaptionButton(window.hwnd());
  EXPECT_EQ(sink.clicks, 1);
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

// The name of the folder selected in the folder browser's tree.
std::string selectedFolderName(HWND browser) {
  // The browser's folder tree is its first SysTreeView32 child; an empty name means there is no
  // tree or nothing is selected yet.
  HWND tree = FindWindowExA(browser, nullptr, "SysTreeView32", nullptr);
  if (!tree) return {};
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return {};
  char text[MAX_PATH] = {};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = MAX_PATH;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

TEST_F(ComLibrary, FolderBrowserLateBound) {
  Ref<IDispatch> late(createByProgId(L"qldcls32.CFileDialog"));
  ASSERT_TRUE(late);
  std::string start = makeTempFolder("qlbrowse");
  ASSERT_FALSE(start.empty());
  start.pop_back();  // the browser names folders without the trailing backslash
  wchar_t wide[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, start.c_str(), -1, wide, MAX_PATH);
  // Cancel first: under Wine the first folder browser of a process now and then leaves the
  // start folder unselected (about one run in four); the second one has not been seen to.
  for (int button : {IDCANCEL, IDOK}) {
    OwnedBstr result(L"vorher");
    Driver user([button, &start] {
      HWND browser = waitForWindow("", 15000, "#32770");
      if (!browser) return;
      // the browser may show before it has selected the start folder in its tree
      const std::string name = start.substr(start.find_last_of('\\') + 1);
      // The selection is awaited only before OK, by polling 300 times at 50 ms, which is at most
      // 15 seconds; Cancel is pressed at once.
      for (int i = 0; i < 300 && button == IDOK && selectedFolderName(browser) != name; ++i) Sleep(50);
      pressButton(browser, button);
    });
    // The start folder is the second argument; the chosen path comes back through the fourth, by
    // reference.
    auto r = call(late.p, L"BrowseForFolder", {Arg(0L), Arg(wide), Arg(L""), Arg::ref(&result.b)});
    ASSERT_EQ(r.hr, S_OK);
    if (button == IDOK) {
      EXPECT_EQ(V_I4(&r.value.v), 1);
      EXPECT_EQ(narrow(result.b), start);
    } else {
      EXPECT_EQ(V_I4(&r.value.v), 0);
      EXPECT_STREQ(result.b, L"vorher");
    }
  }
  RemoveDirectoryA(start.c_str());
}

TEST_F(ComLibrary, LoginLateBoundAndThroughTheVtable) {
  const std::string folder = makeTempFolder("qllogin");
  ql::classes::UserRecord only;
  only.userName = "Anna Berg";
  only.userRights = 5;
  only.userDir = "..\\Anna\\";
  {
    // The list holds a single record, built by makeUserRecord with the default scrambler key and
    // saved under the name the call is given.
    const std::string bytes = ql::classes::makeUserRecord(only, ql::kDefaultScramblerKey);
    HANDLE f = CreateFileA((folder + "muser.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
  }
  wchar_t wideFolder[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wideFolder, MAX_PATH);
  // Every argument is by reference, so the call can write the found user's directory, name and
  // rights back into these variables.
  OwnedBstr caller(L"Test"), progDir(wideFolder), file(L"muser.dat"), login(L""), password(L""), dirUser(L""),
      userName(L""), res(L"");
  long owner = 0, rights = 0, timeout = 0;

  Ref<IDispatch> late(createByProgId(L"qldcls32.CLogin"));
  ASSERT_TRUE(late);
  auto r = call(late.p, L"QuilloLogin",
                {Arg::ref(&owner), Arg::ref(&caller.b), Arg::ref(&progDir.b), Arg::ref(&file.b), Arg::ref(&login.b),
                 Arg::ref(&password.b), Arg::ref(&dirUser.b), Arg::ref(&userName.b), Arg::ref(&rights),
                 Arg::ref(&timeout), Arg::ref(&res.b)});
  ASSERT_EQ(r.hr, S_OK);
  // -1 is the result when a user is taken without the dialog; no thread answers any window here.
  EXPECT_EQ(V_I4(&r.value.v), -1);  // the only user, without login name and password
  EXPECT_STREQ(dirUser.b, L"..\\Anna\\");
  EXPECT_STREQ(userName.b, L"Anna Berg");
  EXPECT_EQ(rights, 5);

  // through the vtable, against a folder without the list: the message, then 0
  Ref<_CLogin> typed(create<_CLogin>(L"qldcls32.CLogin"));
  ASSERT_TRUE(typed);
  // In a folder that does not exist the call shows an error box titled with the caller name; the
  // driver collects its static texts and presses OK.
  OwnedBstr empty(L"C:\\gibt-es-nicht");
  std::string shown;
  long result = 7;
  {
    Driver user([&] {
      if (HWND box = waitForWindow("Test", 15000, "#32770")) {
        auto texts = childTexts(box, "Static");
        for (const auto& t : texts) shown += t;
        pressButton(box, IDOK);
      }
    });
    ASSERT_EQ(typed->QuilloLogin(&owner, &caller.b, &empty.b, &file.b, &login.b, &password.b, &dirUser.b,
                                 &userName.b, &rights, &timeout, &res.b, &result),
              S_OK);
  }
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(dirUser.b, L"");
  EXPECT_NE(shown.find("Anwenderliste nicht gefunden."), std::string::npos) << shown;
  DeleteFileA((folder + "muser.dat").c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
