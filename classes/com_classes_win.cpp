/*
 * Turns the class library's dialogs and helpers into COM automation objects, one class per CLSID
 * in kClasses, each built by createObject. Each method checks its out pointers, converts BSTRs to
 * ANSI strings, calls the plain helper and writes the results back. The caption-button object also
 * offers a connection point for its Click event and type information for script hosts. The
 * subclass object passes the handler's ISubclass interface to the helpers and turns failures into
 * automation errors.
 */
#include "classes/com_classes_win.h"

#include <memory>
#include <new>

#include "classes/folder_browser_win.h"
#include "classes/login_win.h"
#include "classes/msgbox_win.h"
#include "classes/subclass_win.h"
#include "classes/text_input_win.h"
#include "classes/title_button_win.h"
#include "qldcls32.h"
#include "win/com/dispatch_object_win.h"
#include "win/com/event_source_win.h"

namespace ql::classes::com {
namespace {

// the server kit
using namespace ql::win::com;

// The LONG from an automation caller is widened through LONG_PTR before it becomes a window
// handle.
HWND toHwnd(LONG value) { return reinterpret_cast<HWND>(static_cast<LONG_PTR>(value)); }

// The value of an optional argument: missing (or not convertible) gives `fallback`.
bool optionalValue(VARIANT* arg, VARTYPE type, VARIANT& out) {
  // out is initialized before any early return, so it never holds garbage.
  VariantInit(&out);
  // An omitted optional argument arrives as VT_ERROR, so it counts as missing like VT_EMPTY.
  if (!arg || V_VT(arg) == VT_ERROR || V_VT(arg) == VT_EMPTY) return false;
  VARIANT plain;
  VariantInit(&plain);
  // VariantCopyInd follows a by-reference argument to its value before the type change.
  if (FAILED(VariantCopyInd(&plain, arg))) return false;
  HRESULT hr = VariantChangeType(&out, &plain, 0, type);
  VariantClear(&plain);
  return SUCCEEDED(hr);
}
std::string optionalText(VARIANT* arg) {
  VARIANT v;
  if (!optionalValue(arg, VT_BSTR, v)) return {};
  std::string s = toAnsi(V_BSTR(&v));
  VariantClear(&v);
  return s;
}
// Converting to VT_I8 takes numbers of any width, and a missing argument gives 0.
LONG_PTR optionalNumber(VARIANT* arg) {
  VARIANT v;
  if (!optionalValue(arg, VT_I8, v)) return 0;
  return static_cast<LONG_PTR>(V_I8(&v));
}

// Maps the automation arguments onto TextInputOptions. A cancelled dialog still returns S_OK, with
// confirmed false and sResult left unchanged.
class DialogObject : public DispatchObject<_cDialog> {
 public:
  HRESULT STDMETHODCALLTYPE DlgTextInput(LONG OwnerHwnd, BSTR sTitle, BSTR* sResult, BSTR sDefault, LONG MaxLen,
                                         VARIANT_BOOL HideInput, VARIANT_BOOL CanBeEmpty, BSTR sCaption,
                                         LONG Timeout, VARIANT_BOOL StayOnTop, VARIANT_BOOL* confirmed) override {
    if (!confirmed) return E_POINTER;
    TextInputOptions options;
    options.title = toAnsi(sTitle);
    options.defaultText = toAnsi(sDefault);
    options.maxLen = MaxLen;
    options.hideInput = HideInput != VARIANT_FALSE;
    options.canBeEmpty = CanBeEmpty != VARIANT_FALSE;
    options.caption = toAnsi(sCaption);
    options.timeoutMs = Timeout;
    options.stayOnTop = StayOnTop != VARIANT_FALSE;
    std::string result;
    const bool ok = dlgTextInput(toHwnd(OwnerHwnd), options, result);
    if (ok) assignBstr(sResult, result);
    *confirmed = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

class MsgBoxObject : public DispatchObject<_CMsgBox> {
 public:
  HRESULT STDMETHODCALLTYPE MsgBox(BSTR Prompt, LONG Buttons, VARIANT* Title, VARIANT* OwnerHwnd, VARIANT* Timeout,
                                   LONG* result) override {
    if (!result) return E_POINTER;
    *result = msgBox(toAnsi(Prompt), Buttons, optionalText(Title),
                     reinterpret_cast<HWND>(optionalNumber(OwnerHwnd)), static_cast<int>(optionalNumber(Timeout)));
    return S_OK;
  }
};

// The caption button raises Click through its connection point, as automation events go.
class TitleButtonObject : public DispatchObject<_cTitleButton>,
                          public IConnectionPointContainer,
                          public IProvideClassInfo {
 public:
  // The event source gets the event interface's id, the object's dispatch interface and this
  // container. The button's click callback fires DISPID 1 through it.
  TitleButtonObject() : click_(DIID___cTitleButton, static_cast<_cTitleButton*>(this), this) {
    button_.onClick = [this] { click_.fire(kClickEvent); };
  }
  ~TitleButtonObject() override { button_.release(); }

  // Adds the container and class-info interfaces to those of DispatchObject and takes a reference
  // for each one handed out.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
      *out = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(iid, IID_IProvideClassInfo)) {
      *out = static_cast<IProvideClassInfo*>(this);
    } else {
      return DispatchObject::QueryInterface(iid, out);
    }
    AddRef();
    return S_OK;
  }
  // Both extra bases declare AddRef and Release as well, so forwarding them keeps a single
  // reference count for the object.
  ULONG STDMETHODCALLTYPE AddRef() override { return DispatchObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return DispatchObject::Release(); }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the caption button's event interface has a connection point. The caller gets its own
    // reference to the embedded source.
    if (!IsEqualIID(iid, DIID___cTitleButton)) return CONNECT_E_NOCONNECTION;
    click_.AddRef();
    *out = &click_;
    return S_OK;
  }
  // Script hosts find the event interface through the class's type information.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = typeInfo(CLSID_cTitleButton);
    if (!*out) return E_UNEXPECTED;
    (*out)->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SubClass(LONG hwnd) override {
    button_.subClass(toHwnd(hwnd));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PositionFromRight(LONG* position) override {
    if (!position) return E_POINTER;
    *position = button_.positionFromRight;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_PositionFromRight(LONG position) override {
    // The position and style setters refresh the button at once, while DrawWhenMinimized takes
    // effect at the next drawing.
    button_.positionFromRight = position;
    redraw();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Style(LONG* style) override {
    if (!style) return E_POINTER;
    *style = button_.style;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Style(LONG style) override {
    button_.style = style;
    redraw();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DrawWhenMinimized(VARIANT_BOOL* draw) override {
    if (!draw) return E_POINTER;
    *draw = button_.drawWhenMinimized ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DrawWhenMinimized(VARIANT_BOOL draw) override {
    button_.drawWhenMinimized = draw != VARIANT_FALSE;
    return S_OK;
  }

 private:
  static constexpr DISPID kClickEvent = 1;
  void redraw() { button_.refresh(); }
  TitleButton button_;
  EventSource click_;
};

class SubclassObject : public DispatchObject<_GSubclass> {
 public:
  HRESULT STDMETHODCALLTYPE AttachMessage(ISubclass* iwp, LONG hwnd, LONG iMsg) override {
    // The reference from asHandler is released after the helper call, whether the call succeeded
    // or not.
    ISubclass* handler = asHandler(iwp);
    if (!handler) return E_INVALIDARG;
    const HRESULT hr = attachMessage(handler, toHwnd(hwnd), static_cast<UINT>(iMsg));
    handler->Release();
    return check(hr);
  }
  HRESULT STDMETHODCALLTYPE DetachMessage(ISubclass* iwp, LONG hwnd, LONG iMsg) override {
    ISubclass* handler = asHandler(iwp);
    if (!handler) return E_INVALIDARG;
    const HRESULT hr = detachMessage(handler, toHwnd(hwnd), static_cast<UINT>(iMsg));
    handler->Release();
    return check(hr);
  }
  HRESULT STDMETHODCALLTYPE get_CurrentMessage(LONG* msg) override {
    if (!msg) return E_POINTER;
    *msg = static_cast<LONG>(currentMessage());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CallOldWindowProc(LONG hwnd, LONG iMsg, LONG_PTR wParam, LONG_PTR lParam,
                                              LONG_PTR* result) override {
    if (!result) return E_POINTER;
    *result = callOldWindowProc(toHwnd(hwnd), static_cast<UINT>(iMsg), static_cast<WPARAM>(wParam), lParam);
    return S_OK;
  }

 private:
  // Late-bound callers hand over whatever interface they hold: the handler is known by its
  // ISubclass interface, so that attaching and detaching find the same object.
  static ISubclass* asHandler(ISubclass* given) {
    ISubclass* handler = nullptr;
    if (!given || FAILED(given->QueryInterface(__uuidof(ISubclass), reinterpret_cast<void**>(&handler))))
      return nullptr;
    return handler;
  }
  // A failure goes back through raise with the source "qldcls32.WindowProc" and the helper's text
  // for that code.
  static HRESULT check(HRESULT hr) {
    if (SUCCEEDED(hr)) return hr;
    const char* text = subclassErrorText(hr);
    return raise(hr, "qldcls32.WindowProc", *text ? text : "");
  }
};

class FileDialogObject : public DispatchObject<_CFileDialog> {
 public:
  // The third string argument is not used. chosen is 1 only when a folder was picked, and sResult
  // is written only then.
  HRESULT STDMETHODCALLTYPE BrowseForFolder(LONG OwnerHwnd, BSTR sStartDir, BSTR, BSTR* sResult,
                                            LONG* chosen) override {
    if (!chosen) return E_POINTER;
    std::string path;
    const bool ok = browseForFolder(toHwnd(OwnerHwnd), toAnsi(sStartDir), path);
    if (ok) assignBstr(sResult, path);
    *chosen = ok ? 1 : 0;
    return S_OK;
  }
};

class LoginObject : public DispatchObject<_CLogin> {
 public:
  HRESULT STDMETHODCALLTYPE QuilloLogin(LONG* hWndOwner, BSTR* sCallerName, BSTR* sDirProgramm, BSTR* sUserFile,
                                        BSTR* sLogin, BSTR* sPassword, BSTR* sDirUser, BSTR* sUserName,
                                        LONG* UserRights, LONG* MsgBoxTimeout, BSTR*, LONG* result) override {
    // These out pointers are always required, while the owner, caller name, directories, user file
    // and timeout may be null and then fall back to defaults.
    if (!result || !sDirUser || !sUserName || !UserRights || !sLogin || !sPassword) return E_POINTER;
    LoginRequest request;
    request.owner = hWndOwner ? toHwnd(*hWndOwner) : nullptr;
    request.callerName = sCallerName ? toAnsi(*sCallerName) : std::string();
    request.progDir = sDirProgramm ? toAnsi(*sDirProgramm) : std::string();
    request.userFile = sUserFile ? toAnsi(*sUserFile) : std::string();
    request.login = toAnsi(*sLogin);
    request.password = toAnsi(*sPassword);
    request.msgBoxTimeoutMs = MsgBoxTimeout ? *MsgBoxTimeout : 0;
    request.scramblerKey = key_;
    const LoginOutcome outcome = quilloLogin(request);
    // The user directory is always written back, and the other results only when the outcome is
    // non-zero.
    assignBstr(sDirUser, outcome.userDir);
    if (outcome.result != 0) {
      assignBstr(sUserName, outcome.userName);
      *UserRights = outcome.userRights;
      assignBstr(sLogin, outcome.login);
      assignBstr(sPassword, outcome.password);
    }
    *result = outcome.result;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ScramblerKey(BSTR* key) override {
    if (!key) return E_POINTER;
    *key = toBstr(key_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ScramblerKey(BSTR key) override {
    key_ = toAnsi(key);
    return S_OK;
  }

 private:
  // Every login uses this key, which starts as kDefaultScramblerKey and can be changed through the
  // ScramblerKey property.
  std::string key_{kDefaultScramblerKey};
};

// Pairs each CLSID with the class name that the server description publishes.
const ClassEntry kClasses[] = {
    {&CLSID_cDialog, "cDialog"},         {&CLSID_CMsgBox, "CMsgBox"},         {&CLSID_cTitleButton, "cTitleButton"},
    {&CLSID_GSubclass, "GSubclass"},     {&CLSID_CFileDialog, "CFileDialog"}, {&CLSID_CLogin, "CLogin"},
};

}  // namespace

const ql::win::com::ServerDescription kServer{"qldcls32", kClasses, createObject, &LIBID_qldcls32};

// out is cleared first, so an unknown CLSID leaves null and returns CLASS_E_CLASSNOTAVAILABLE.
HRESULT createObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualCLSID(clsid, CLSID_cDialog)) return createInstance<DialogObject>(iid, out);
  if (IsEqualCLSID(clsid, CLSID_CMsgBox)) return createInstance<MsgBoxObject>(iid, out);
  if (IsEqualCLSID(clsid, CLSID_cTitleButton)) return createInstance<TitleButtonObject>(iid, out);
  if (IsEqualCLSID(clsid, CLSID_GSubclass)) return createInstance<SubclassObject>(iid, out);
  if (IsEqualCLSID(clsid, CLSID_CFileDialog)) return createInstance<FileDialogObject>(iid, out);
  if (IsEqualCLSID(clsid, CLSID_CLogin)) return createInstance<LoginObject>(iid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace ql::classes::com
