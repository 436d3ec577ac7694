/*
 * Drives a GnuPG automation object late-bound through IDispatch and presents it as a GnuPGServer.
 * Each setter or action looks up the member's DISPID by name, builds its VARIANT arguments with
 * Args, and calls Invoke. A failed HRESULT becomes a ServerFailure carrying the exception
 * description or the system text. While the server lives, a PassphraseSink advised on the object's
 * event connection point answers GetPassphrase events through answerServerPassphrase.
 * createGnuPGServer makes the object from its ProgID, falling back to a fixed CLSID;
 * wrapGnuPGServer adopts an existing object with its own reference.
 */
#include "qlpgp/gnupg_server_win.h"

#include <ocidl.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "base/system_error.h"
#include "qlpgp/cryptserve/cryptserve_ids_win.h"

namespace ql::qlpgp {

namespace {

// Converts in the ANSI code page: the first call sizes the buffer and the second fills it. Empty
// input returns early because a zero source length makes the conversion call fail.
std::wstring wide(const std::string& ansi) {
  if (ansi.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), w.data(), n);
  return w;
}

// Null and empty BSTRs both give an empty string. The length comes from SysStringLen, so embedded
// nulls are converted too.
std::string ansi(BSTR b) {
  if (!b) return {};
  int len = static_cast<int>(SysStringLen(b));
  if (len == 0) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, b, len, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, b, len, s.data(), n, nullptr, nullptr);
  return s;
}

// Uses the numeric HRESULT as the text when systemErrorText has none for it.
std::string failureText(HRESULT hr) {
  std::string text = systemErrorText(static_cast<int>(hr));
  return text.empty() ? "HRESULT 0x" + std::to_string(static_cast<unsigned long>(hr)) : text;
}

// Answers GetPassphrase(BSTR* passphrase, VARIANT_BOOL wrong, VARIANT_BOOL* cancel).
class PassphraseSink final : public IDispatch {
 public:
  // Starts with one reference, owned by the creator. source_ is held by reference and must outlive
  // every event the sink can receive.
  PassphraseSink(PassphraseSource& source, std::uintptr_t owner) : source_(source), owner_(owner) {}
  // Also answers the event interface's IID, because a connection point may query the sink for its
  // outgoing interface during Advise.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    bool known = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
                 IsEqualIID(iid, cryptserve::kDiidGnuPGEvents);
    *out = known ? static_cast<IDispatch*>(this) : nullptr;
    if (known) AddRef();
    return known ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  // Deletes the sink when the last reference goes; after a successful Advise the connection point
  // holds one.
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  // No type information is offered; the caller invokes by DISPID.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Every event other than GetPassphrase is accepted and ignored.
    if (id != cryptserve::kDispidGetPassphrase) return S_OK;
    if (!params || params->cArgs != 3) return DISP_E_BADPARAMCOUNT;
    // arguments arrive last first
    VARIANT& pass = params->rgvarg[2];
    VARIANT& wrong = params->rgvarg[1];
    VARIANT& cancel = params->rgvarg[0];
    // The passphrase must come as a BSTR by reference and cancel as a VARIANT_BOOL by reference.
    // wrong may come by value or by reference, and any other form counts as false.
    if (V_VT(&pass) != (VT_BYREF | VT_BSTR) || V_VT(&cancel) != (VT_BYREF | VT_BOOL)) return DISP_E_TYPEMISMATCH;
    bool wasWrong = V_VT(&wrong) == VT_BOOL ? V_BOOL(&wrong) != VARIANT_FALSE
                    : V_VT(&wrong) == (VT_BYREF | VT_BOOL) ? *V_BOOLREF(&wrong) != VARIANT_FALSE : false;
    std::string passphrase;
    // On success the old BSTR is freed and replaced by a fresh copy, and both intermediate copies
    // are zeroed. On failure the BSTR is left as it was and cancel is set to true.
    bool ok = answerServerPassphrase(source_, owner_, wasWrong, passphrase);
    if (ok) {
      std::wstring w = wide(passphrase);
      SysFreeString(*V_BSTRREF(&pass));
      *V_BSTRREF(&pass) = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
      SecureZeroMemory(w.data(), w.size() * sizeof(wchar_t));
      SecureZeroMemory(passphrase.data(), passphrase.size());
    }
    *V_BOOLREF(&cancel) = ok ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }

 private:
  PassphraseSource& source_;
  std::uintptr_t owner_;
  // Starts at 1 for the creator's reference and is changed only through Interlocked calls.
  LONG refs_ = 1;
};

// An argument list, first argument first; out arguments point at the values kept here.
class Args {
 public:
  // Each text argument is a VARIANT owning a newly allocated BSTR; the destructor frees it.
  Args& text(const std::string& s) {
    VARIANT v;
    VariantInit(&v);
    std::wstring w = wide(s);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    args_.push_back(v);
    return *this;
  }
  Args& number(long n) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    args_.push_back(v);
    return *this;
  }
  Args& boolean(bool b) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
    args_.push_back(v);
    return *this;
  }
  // Only the pointer is kept, so target must stay valid until the Invoke that fills it.
  Args& outNumber(LONG* target) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_I4;
    V_I4REF(&v) = target;
    args_.push_back(v);
    return *this;
  }
  Args& outText(BSTR* target) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&v) = target;
    args_.push_back(v);
    return *this;
  }
  // VariantClear frees owned BSTRs but leaves by-reference entries alone. Out values therefore
  // stay with the caller, who must free any returned BSTR.
  ~Args() {
    for (VARIANT& v : args_) VariantClear(&v);
  }
  // last first, as IDispatch takes them
  std::vector<VARIANT> reversed() const { return std::vector<VARIANT>(args_.rbegin(), args_.rend()); }

 private:
  // Kept in call order and the only owners of their BSTRs; reversed() copies the VARIANT structs
  // shallowly, so that copy must never be cleared.
  std::vector<VARIANT> args_;
};

class DispatchServer : public GnuPGServer {
 public:
  // Takes its own reference on object. If the object offers the event connection point, a new sink
  // with one reference is advised and then released, leaving the connection point as its only
  // holder. A failed Advise zeroes cookie_, so the destructor skips Unadvise. Without a connection
  // point the server still works, but no sink is there to answer passphrase events.
  DispatchServer(IDispatch* object, PassphraseSource& source, std::uintptr_t owner) : object_(object) {
    object_->AddRef();
    IConnectionPointContainer* container = nullptr;
    if (SUCCEEDED(object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
      if (SUCCEEDED(container->FindConnectionPoint(cryptserve::kDiidGnuPGEvents, &point_))) {
        PassphraseSink* sink = new PassphraseSink(source, owner);
        if (FAILED(point_->Advise(sink, &cookie_))) cookie_ = 0;
        sink->Release();
      }
      container->Release();
    }
  }
  // Unadvises before releasing the connection point and the object, so the sink is dropped while
  // the object still exists.
  ~DispatchServer() override {
    if (point_) {
      if (cookie_) point_->Unadvise(cookie_);
      point_->Release();
    }
    object_->Release();
  }

  void setProgramPath(const std::string& p) override { put("ProgramPath", Args().text(p)); }
  void setPublicKeyRing(const std::string& p) override { put("PublicKeyRing", Args().text(p)); }
  void setSecretKeyRing(const std::string& p) override { put("SecretKeyRing", Args().text(p)); }
  void setSigningKey(const std::string& k, long flag) override { call("SetSigningKey", Args().text(k).number(flag)); }
  // The code comes back through the by-reference third argument, not the return value; it stays 0
  // if the call fills nothing.
  long keyCheck(const std::string& k, long flag) override {
    LONG code = 0;
    call("KeyCheck", Args().text(k).number(flag).outNumber(&code));
    return code;
  }
  long addRecipient(const std::string& k) override {
    LONG code = 0;
    call("AddRecipient", Args().text(k).outNumber(&code));
    return code;
  }
  void setOptionFlags(bool armor, bool textMode) override {
    put("ArmorOutput", Args().boolean(armor));
    put("TextMode", Args().boolean(textMode));
  }
  void setPlainText(const std::string& t) override { put("PlainText", Args().text(t)); }
  void setCipherText(const std::string& t) override { put("CipherText", Args().text(t)); }
  void setPgp2Mode(bool on) override { put("Pgp2Mode", Args().boolean(on)); }
  void setCharset(const std::string& c) override { put("Charset", Args().text(c)); }
  // These actions return their code as the Invoke result, turned into a long by codeOf.
  long encrypt() override { return codeOf(call("Encrypt", Args())); }
  long encryptAndSign() override { return codeOf(call("EncryptAndSign", Args())); }
  long sign() override { return codeOf(call("Sign", Args())); }
  // Decrypt takes five arguments in this order: status out, info text out, a fixed 0 by value,
  // kind out and code out. Clearing the scoped Args does not touch the by-reference info, so the
  // returned BSTR survives it and is freed here after conversion.
  DecryptResult decrypt() override {
    LONG status = 0, kind = 0, code = 0;
    BSTR info = nullptr;
    {
      Args a;
      a.outNumber(&status).outText(&info).number(0).outNumber(&kind).outNumber(&code);
      call("Decrypt", a);
    }
    DecryptResult r{status, ansi(info), kind, code};
    SysFreeString(info);
    return r;
  }
  // A property read returns a VARIANT; textOf keeps it only when it holds a BSTR.
  std::string resultText() override { return textOf(get("ResultText")); }
  std::string plainText() override { return textOf(get("PlainText")); }
  // The date text and the code both come back through by-reference arguments; the BSTR is copied
  // into date and then freed.
  long signatureDate(std::string& date) override {
    LONG code = 0;
    BSTR text = nullptr;
    {
      Args a;
      a.outText(&text).outNumber(&code);
      call("SignatureDate", a);
    }
    date = ansi(text);
    SysFreeString(text);
    return code;
  }

 private:
  // Names are looked up on every call with no cache. An unknown name throws ServerFailure naming
  // the member.
  DISPID idOf(const char* member) {
    std::wstring w = wide(member);
    LPOLESTR name = w.data();
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw ServerFailure(std::string(member) + ": " + failureText(hr));
    return id;
  }
  // Arguments are passed last first. A property put must name its single argument
  // DISPID_PROPERTYPUT and passes no result VARIANT. On failure the EXCEPINFO description, when
  // filled, becomes the ServerFailure text, and all three EXCEPINFO strings are freed before the
  // throw. The caller owns the returned VARIANT.
  VARIANT invoke(const char* member, WORD flags, const Args& args) {
    DISPID id = idOf(member);
    std::vector<VARIANT> list = args.reversed();
    DISPPARAMS params{list.data(), nullptr, static_cast<UINT>(list.size()), 0};
    DISPID named = DISPID_PROPERTYPUT;
    if (flags == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                 flags == DISPATCH_PROPERTYPUT ? nullptr : &result, &info, nullptr);
    if (FAILED(hr)) {
      std::string text = info.bstrDescription ? ansi(info.bstrDescription) : failureText(hr);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrHelpFile);
      throw ServerFailure(text);
    }
    return result;
  }
  VARIANT call(const char* member, const Args& args) { return invoke(member, DISPATCH_METHOD, args); }
  void put(const char* member, const Args& args) { invoke(member, DISPATCH_PROPERTYPUT, args); }
  VARIANT get(const char* member) { return invoke(member, DISPATCH_PROPERTYGET, Args()); }
  // Takes the VARIANT by value and clears it. A result that cannot become VT_I4 reads as 0.
  static long codeOf(VARIANT v) {
    VARIANT n;
    VariantInit(&n);
    long code = SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4)) ? V_I4(&n) : 0;
    VariantClear(&v);
    return code;
  }
  static std::string textOf(VARIANT v) {
    std::string s = V_VT(&v) == VT_BSTR ? ansi(V_BSTR(&v)) : std::string();
    VariantClear(&v);
    return s;
  }

  // One reference, held for the server's whole lifetime.
  IDispatch* object_;
  IConnectionPoint* point_ = nullptr;
  // Zero means no sink is advised.
  DWORD cookie_ = 0;
};

}  // namespace

// The new server takes its own reference, so the caller keeps theirs and must release it.
std::unique_ptr<GnuPGServer> wrapGnuPGServer(IDispatch* object, PassphraseSource& passphrases, std::uintptr_t owner) {
  return std::make_unique<DispatchServer>(object, passphrases, owner);
}

// If the ProgID lookup fails, the fixed class id is used; both in-process and local servers are
// accepted. The creation reference is released after wrapping, because the server holds its own.
std::unique_ptr<GnuPGServer> createGnuPGServer(PassphraseSource& passphrases, std::uintptr_t owner) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(cryptserve::kProgId, &clsid))) clsid = cryptserve::kClsidGnuPG;
  IDispatch* object = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&object));
  if (FAILED(hr) || !object) throw ServerFailure(failureText(hr));
  std::unique_ptr<GnuPGServer> server = wrapGnuPGServer(object, passphrases, owner);
  object->Release();
  return server;
}

}  // namespace ql::qlpgp
