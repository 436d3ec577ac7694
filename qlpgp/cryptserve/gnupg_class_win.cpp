/*
 * Implements the GnuPG automation object: a late-bound IDispatch whose members are resolved by
 * name through kMembers, plus one connection point for the passphrase event. Invoke sends property
 * puts to putProperty and gets in the property range to getProperty. Method calls go to a
 * GnuPGSession, which runs gpg through a WinProcessRunner. When gpg needs a passphrase, the
 * session calls askPassphrase, which fires GetPassphrase to the connected sinks and returns their
 * answer. The argument helpers map DISPPARAMS, stored last-first, to call-order positions and
 * write [out] values back through by-reference variants.
 */
#include "qlpgp/cryptserve/gnupg_class_win.h"

#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <memory>
#include <string>

#include "qlpgp/cryptserve/cryptserve_ids_win.h"
#include "qlpgp/cryptserve/gnupg_session.h"
#include "qlpgp/cryptserve/process_runner_win.h"
#include "win/com/bstr_win.h"
#include "win/com/dispatch_object_win.h"
#include "win/com/event_source_win.h"

namespace ql::cryptserve {
namespace {

using win::com::CountedObject;

// The DISPIDs run consecutively from 101 in this order. Invoke treats ProgramPath through
// ResultText as properties by range, so a new property must go inside that range and a new method
// after it.
enum Member : DISPID {
  kProgramPath = 101,
  kPublicKeyRing,
  kSecretKeyRing,
  kPgp2Mode,
  kCharset,
  kArmorOutput,
  kTextMode,
  kPlainText,
  kCipherText,
  kResultText,
  kSetSigningKey,
  kKeyCheck,
  kAddRecipient,
  kEncrypt,
  kEncryptAndSign,
  kSign,
  kDecrypt,
  kSignatureDate,
};

// This is the lookup table for GetIDsOfNames, which matches names case-insensitively.
const struct {
  const wchar_t* name;
  DISPID id;
} kMembers[] = {
    {L"ProgramPath", kProgramPath},   {L"PublicKeyRing", kPublicKeyRing},   {L"SecretKeyRing", kSecretKeyRing},
    {L"Pgp2Mode", kPgp2Mode},         {L"Charset", kCharset},               {L"ArmorOutput", kArmorOutput},
    {L"TextMode", kTextMode},         {L"PlainText", kPlainText},           {L"CipherText", kCipherText},
    {L"ResultText", kResultText},     {L"SetSigningKey", kSetSigningKey},   {L"KeyCheck", kKeyCheck},
    {L"AddRecipient", kAddRecipient}, {L"Encrypt", kEncrypt},               {L"EncryptAndSign", kEncryptAndSign},
    {L"Sign", kSign},                 {L"Decrypt", kDecrypt},               {L"SignatureDate", kSignatureDate},
};

// GetTempPathA returns a folder ending in a backslash, and n is its length without the terminator;
// on failure n is 0 and the path is empty.
std::filesystem::path tempRoot() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(MAX_PATH, path);
  return std::filesystem::path(std::string(path, n));
}

// The i-th argument in call order; by-reference variants of variants followed.
VARIANT* argument(DISPPARAMS* p, UINT i) {
  if (!p || i >= p->cArgs) return nullptr;
  // DISPPARAMS holds arguments last-first, so call position i is at cArgs-1-i; for example, with 5
  // arguments, argument 0 is rgvarg[4].
  VARIANT* v = &p->rgvarg[p->cArgs - 1 - i];
  // Only one level of variant reference is followed.
  if (V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
  return v;
}

bool textArgument(DISPPARAMS* p, UINT i, std::string& out, UINT codePage = CP_ACP) {
  VARIANT* v = argument(p, i);
  if (!v) return false;
  VARIANT text;
  VariantInit(&text);
  // VariantChangeType also accepts numbers and other types convertible to text, not only strings.
  if (FAILED(VariantChangeType(&text, v, 0, VT_BSTR))) return false;
  out = win::com::toAnsi(V_BSTR(&text), codePage);
  VariantClear(&text);
  return true;
}

bool longArgument(DISPPARAMS* p, UINT i, long& out) {
  VARIANT* v = argument(p, i);
  if (!v) return false;
  VARIANT n;
  VariantInit(&n);
  if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return false;
  out = V_I4(&n);
  return true;
}

bool boolArgument(DISPPARAMS* p, UINT i, bool& out) {
  VARIANT* v = argument(p, i);
  if (!v) return false;
  VARIANT b;
  VariantInit(&b);
  if (FAILED(VariantChangeType(&b, v, 0, VT_BOOL))) return false;
  out = V_BOOL(&b) != VARIANT_FALSE;
  return true;
}

// [out] arguments: VT_BYREF|VT_I4 or VT_BYREF|VT_BSTR (or a variant by reference, any type).
bool setLong(DISPPARAMS* p, UINT i, long value) {
  // The value is written in place. A VT_I4 reference gets it directly, while a variant reference
  // is cleared first so its old contents are released. Any other type, including a value not
  // passed by reference, makes the call fail.
  if (!p || i >= p->cArgs) return false;
  VARIANT* v = &p->rgvarg[p->cArgs - 1 - i];
  if (V_VT(v) == (VT_BYREF | VT_I4)) {
    *V_I4REF(v) = value;
  } else if (V_VT(v) == (VT_BYREF | VT_VARIANT)) {
    VariantClear(V_VARIANTREF(v));
    V_VT(V_VARIANTREF(v)) = VT_I4;
    V_I4(V_VARIANTREF(v)) = value;
  } else {
    return false;
  }
  return true;
}

// This follows the same pattern as setLong for text, converting the string from codePage into a
// new BSTR.
bool setText(DISPPARAMS* p, UINT i, const std::string& value, UINT codePage = CP_ACP) {
  if (!p || i >= p->cArgs) return false;
  VARIANT* v = &p->rgvarg[p->cArgs - 1 - i];
  if (V_VT(v) == (VT_BYREF | VT_BSTR)) {
    win::com::assignBstr(V_BSTRREF(v), value, codePage);
  } else if (V_VT(v) == (VT_BYREF | VT_VARIANT)) {
    VariantClear(V_VARIANTREF(v));
    V_VT(V_VARIANTREF(v)) = VT_BSTR;
    V_BSTR(V_VARIANTREF(v)) = win::com::toBstr(value, codePage);
  } else {
    return false;
  }
  return true;
}

void returnLong(VARIANT* result, long value) {
  // result is null when the caller wants no return value; nothing is written then.
  if (!result) return;
  VariantInit(result);
  V_VT(result) = VT_I4;
  V_I4(result) = value;
}

void returnText(VARIANT* result, const std::string& value) {
  if (!result) return;
  VariantInit(result);
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = win::com::toBstr(value);
}

class GnuPG final : public CountedObject<IDispatch>, public IConnectionPointContainer {
 public:
  // events_ gets this object as both its dispatch and its owner. session_ gets the runner, a
  // callback into askPassphrase and the temp folder. runner_ is declared before session_, so it is
  // constructed before the session that refers to it.
  GnuPG()
      : events_(kDiidGnuPGEvents, static_cast<IDispatch*>(this), this),
        session_(runner_, [this](bool wrong) { return askPassphrase(wrong); }, tempRoot()) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IConnectionPointContainer is a second base, so it is answered here; other interfaces go to
    // answer, with IDispatch as the only extra one.
    if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
      *out = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    return answer(iid, {&IID_IDispatch}, out);
  }
  // Both bases share CountedObject's single reference count.
  ULONG STDMETHODCALLTYPE AddRef() override { return CountedObject<IDispatch>::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountedObject<IDispatch>::Release(); }

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
    // Enumeration is not offered; a client must ask for the event interface by its IID.
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, kDiidGnuPGEvents)) return CONNECT_E_NOCONNECTION;
    *out = &events_;
    // The reference handed out is one on events_ itself.
    events_.AddRef();
    return S_OK;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // There is no type information, so clients must bind by name through GetIDsOfNames.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      // Only the member name is resolved. Any further names, which would be named arguments, are
      // reported unknown, while ids[0] may still hold a valid id.
      if (i > 0) {  // no named arguments
        hr = DISP_E_UNKNOWNNAME;
        continue;
      }
      for (const auto& m : kMembers)
        if (_wcsicmp(m.name, names[i]) == 0) ids[i] = m.id;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT* argError) override;

 private:
  PassphraseAnswer askPassphrase(bool wrong);
  HRESULT putProperty(DISPID id, DISPPARAMS* params);
  HRESULT getProperty(DISPID id, VARIANT* result);

  WinProcessRunner runner_;
  win::com::EventSource events_;
  GnuPGSession session_;
};

// Without any connected sink, the answer is cancel. The passphrase argument starts as an empty
// BSTR, and a sink writes its reply into it by reference.
PassphraseAnswer GnuPG::askPassphrase(bool wrong) {
  PassphraseAnswer answer;
  answer.cancel = true;  // nobody to ask
  if (!events_.hasSinks()) return answer;
  BSTR passphrase = SysAllocString(L"");
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANTARG args[3];
  for (auto& a : args) VariantInit(&a);
  // reversed: cancel, wrongPassphrase, passphrase
  V_VT(&args[0]) = VT_BYREF | VT_BOOL;
  V_BOOLREF(&args[0]) = &cancel;
  V_VT(&args[1]) = VT_BOOL;
  V_BOOL(&args[1]) = wrong ? VARIANT_TRUE : VARIANT_FALSE;
  V_VT(&args[2]) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&args[2]) = &passphrase;
  DISPPARAMS params{args, nullptr, 3, 0};
  events_.fire(kDispidGetPassphrase, params);
  answer.cancel = cancel != VARIANT_FALSE;
  if (passphrase) {
    // gpg takes passphrases as UTF-8
    if (!answer.cancel) answer.passphrase = Secret(win::com::toAnsi(passphrase, CP_UTF8));
    // The passphrase is wiped from the BSTR before it is freed, also when the sink cancelled.
    SecureZeroMemory(passphrase, SysStringByteLen(passphrase));
    SysFreeString(passphrase);
  }
  return answer;
}

// Boolean properties are read first. Every other put is read as ANSI text, and an id not listed
// below, such as ResultText or a method, is then not found.
HRESULT GnuPG::putProperty(DISPID id, DISPPARAMS* params) {
  // the value of a property put is the named argument DISPID_PROPERTYPUT, the only argument
  std::string text;
  bool flag = false;
  switch (id) {
    case kPgp2Mode:
    case kArmorOutput:
    case kTextMode:
      if (!boolArgument(params, 0, flag)) return DISP_E_TYPEMISMATCH;
      (id == kPgp2Mode ? session_.pgp2Mode : id == kArmorOutput ? session_.settings.armorOutput
                                                                : session_.settings.textMode) = flag;
      return S_OK;
    default:
      break;
  }
  if (!textArgument(params, 0, text)) return DISP_E_TYPEMISMATCH;
  switch (id) {
    case kProgramPath: session_.programPath = text; break;
    case kPublicKeyRing: session_.settings.publicKeyRing = text; break;
    case kSecretKeyRing: session_.settings.secretKeyRing = text; break;
    case kCharset: session_.settings.charset = text; break;
    case kPlainText: session_.plainText = text; break;
    case kCipherText: session_.cipherText = text; break;
    default: return DISP_E_MEMBERNOTFOUND;
  }
  return S_OK;
}

// Only these text members can be read; the other settings are write-only and give
// DISP_E_MEMBERNOTFOUND.
HRESULT GnuPG::getProperty(DISPID id, VARIANT* result) {
  switch (id) {
    case kPlainText: returnText(result, session_.plainText); return S_OK;
    case kCipherText: returnText(result, session_.cipherText); return S_OK;
    case kResultText: returnText(result, session_.resultText()); return S_OK;
    case kProgramPath: returnText(result, session_.programPath); return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT GnuPG::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT* argError) {
  if (argError) *argError = 0;
  // Any put, including putref, goes to putProperty whatever the id.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return putProperty(id, params);
  // Ids in the property range that are not puts must be gets.
  if (id >= kProgramPath && id <= kResultText) {
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    return getProperty(id, result);
  }
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  // gpg is looked for at the first method call without a ProgramPath. If findGpg finds nothing,
  // the path stays empty, and the session's prepare reports kCannotRun.
  if (session_.programPath.empty()) session_.programPath = findGpg();
  const UINT count = params ? params->cArgs : 0;
  std::string key;
  long flag = 0;
  switch (id) {
    case kSetSigningKey:
      if (count < 1 || !textArgument(params, 0, key)) return DISP_E_BADPARAMCOUNT;
      // The flag is optional; if it fails to convert, it stays 0.
      if (count > 1) longArgument(params, 1, flag);
      session_.setSigningKey(key, flag);
      return S_OK;
    case kKeyCheck:
      // KeyCheck needs its [out] code as the third argument; a flag that fails to convert leaves
      // the flag 0.
      if (count < 3 || !textArgument(params, 0, key)) return DISP_E_BADPARAMCOUNT;
      longArgument(params, 1, flag);
      return setLong(params, 2, session_.keyCheck(key, flag)) ? S_OK : DISP_E_TYPEMISMATCH;
    case kAddRecipient:
      if (count < 2 || !textArgument(params, 0, key)) return DISP_E_BADPARAMCOUNT;
      return setLong(params, 1, session_.addRecipient(key)) ? S_OK : DISP_E_TYPEMISMATCH;
    case kEncrypt: returnLong(result, session_.encrypt()); return S_OK;
    case kEncryptAndSign: returnLong(result, session_.encryptAndSign()); return S_OK;
    case kSign: returnLong(result, session_.sign()); return S_OK;
    case kDecrypt: {
      // Argument 2 is the reserved one and is skipped. The signature info goes out converted from
      // UTF-8; the other three are numbers.
      if (count < 5) return DISP_E_BADPARAMCOUNT;
      const DecodeOutcome d = session_.decrypt();
      const bool ok = setLong(params, 0, d.signatureStatus) && setText(params, 1, d.signatureInfo, CP_UTF8) &&
                      setLong(params, 3, d.messageKind) && setLong(params, 4, d.code);
      return ok ? S_OK : DISP_E_TYPEMISMATCH;
    }
    case kSignatureDate: {
      // The date text goes out in the ANSI code page.
      if (count < 2) return DISP_E_BADPARAMCOUNT;
      std::string date;
      const int code = session_.signatureDate(date);
      return setText(params, 0, date) && setLong(params, 1, code) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace

HRESULT createGnuPG(REFIID iid, void** out) { return win::com::createInstance<GnuPG>(iid, out); }

std::string findGpg() {
  // HKEY_LOCAL_MACHINE is tried before HKEY_CURRENT_USER, and the first existing file wins, then
  // PATH; an empty string means gpg was not found.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    char dir[MAX_PATH] = {};
    DWORD size = sizeof dir;
    if (RegGetValueA(root, "Software\\GNU\\GnuPG", "Install Directory", RRF_RT_REG_SZ, nullptr, dir, &size) !=
        ERROR_SUCCESS)
      continue;
    std::string base = dir;
    // A backslash is added only when missing, so both subpaths join onto the folder.
    if (!base.empty() && base.back() != '\\') base += '\\';
    // GnuPG 2 keeps its programs in bin\, GnuPG 1 beside the install folder
    for (const char* sub : {"bin\\gpg.exe", "gpg.exe"}) {
      const std::string candidate = base + sub;
      if (GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
    }
  }
  char found[MAX_PATH] = {};
  if (SearchPathA(nullptr, "gpg.exe", nullptr, MAX_PATH, found, nullptr) > 0) return found;
  return {};
}

}  // namespace ql::cryptserve
