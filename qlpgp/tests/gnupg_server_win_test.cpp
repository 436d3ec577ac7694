// The GnuPG server's client through IDispatch, against a small automation object of the test's
// own: the member names called in order with their arguments, the out arguments it fills, and
// the GetPassphrase event it raises to the sink the client advised.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <map>
#include <string>
#include <vector>

#include "qlpgp/cryptserve/cryptserve_ids_win.h"
#include "qlpgp/gnupg_server_win.h"

namespace ql::qlpgp {
namespace {

// Narrows each wide code unit to a char by truncation, which is enough for the ASCII names and
// arguments here. A null pointer gives an empty string.
std::string narrow(const wchar_t* w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}

// One object plays the server, its connection-point container and its single connection point. The
// client therefore reaches the events through QueryInterface and FindConnectionPoint on the same
// instance.
class FakeGnuPG : public IDispatch, public IConnectionPointContainer, public IConnectionPoint {
 public:
  // One line per Invoke, Advise and Unadvise, in order. A line holds an optional put/get prefix,
  // the member name, then the arguments from first to last.
  std::vector<std::string> calls;
  // The code written into the long out argument of KeyCheck or AddRecipient, chosen by key; a key
  // not in the map gets 1.
  std::map<std::string, long> keyCodes;
  // Returned by EncryptAndSign, Sign and Encrypt. The second case changes it together with the
  // passphrase answer.
  long operationCode = 1;
  // The client's event sink from Advise. It holds the reference QueryInterface added until
  // Unadvise releases it.
  IDispatch* sink = nullptr;
  std::string passphraseSeen;
  bool cancelSeen = false;
  // When set, each encrypt or sign call first raises GetPassphrase on the sink, while the
  // operation is still running.
  bool raiseEvent = false;

  // IUnknown (lives on the test's stack)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) *out = static_cast<IDispatch*>(this);
    else if (IsEqualIID(iid, IID_IConnectionPointContainer)) *out = static_cast<IConnectionPointContainer*>(this);
    else return *out = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // Fixed reference counts, so no Release ever deletes the object.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Hands out ids from 100 upward, one per distinct name in the order first asked, so Invoke can
  // map an id back to its name. Only the first name is read.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* id) override {
    std::string name = narrow(names[0]);
    auto it = std::find(members_.begin(), members_.end(), name);
    if (it == members_.end()) it = members_.insert(members_.end(), name);
    *id = static_cast<DISPID>(100 + (it - members_.begin()));
    return S_OK;
  }
  // Logs the call, then fills the outputs by member name the way the client reads them. Every call
  // succeeds.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    std::string name = members_[static_cast<std::size_t>(id - 100)];
    std::string line = (flags == DISPATCH_PROPERTYPUT ? "put " : flags == DISPATCH_PROPERTYGET ? "get " : "") + name;
    // rgvarg holds the arguments last to first, so counting down from cArgs prints them in call
    // order. By-reference arguments show only as &long or &text.
    for (UINT i = p->cArgs; i-- > 0;) {  // first argument first
      VARIANT& a = p->rgvarg[i];
      if (V_VT(&a) == VT_BSTR) line += " '" + narrow(V_BSTR(&a)) + "'";
      else if (V_VT(&a) == VT_I4) line += " " + std::to_string(V_I4(&a));
      else if (V_VT(&a) == VT_BOOL) line += V_BOOL(&a) ? " true" : " false";
      else if (V_VT(&a) == (VT_BYREF | VT_I4)) line += " &long";
      else if (V_VT(&a) == (VT_BYREF | VT_BSTR)) line += " &text";
    }
    calls.push_back(line);
    if (name == "KeyCheck" || name == "AddRecipient") {
      // The key is the first argument, which is the last slot in rgvarg. The long out argument is
      // the final argument, rgvarg[0].
      std::string key = narrow(V_BSTR(&p->rgvarg[p->cArgs - 1]));
      *V_I4REF(&p->rgvarg[0]) = keyCodes.count(key) ? keyCodes[key] : 1;
    }
    if (name == "EncryptAndSign" || name == "Sign" || name == "Encrypt") {
      if (raiseEvent && sink) askPassphrase();
      V_VT(result) = VT_I4;
      V_I4(result) = operationCode;
    }
    // Slots count from the last argument. The logged "Decrypt &long &text 0 &long &long" matches
    // slots 4, 3, 2, 1 and 0.
    if (name == "Decrypt") {  // signature status, info, 0, message kind, code
      *V_I4REF(&p->rgvarg[4]) = 3;
      *V_BSTRREF(&p->rgvarg[3]) = SysAllocString(L"Bob (0x0A0B0C0D)");
      *V_I4REF(&p->rgvarg[1]) = 3;
      *V_I4REF(&p->rgvarg[0]) = 1;
    }
    if (name == "SignatureDate") {
      *V_BSTRREF(&p->rgvarg[1]) = SysAllocString(L"13.12.2026");
      *V_I4REF(&p->rgvarg[0]) = 1;
    }
    // Every property read returns a new BSTR: the armoured text for ResultText, and a fixed
    // plaintext otherwise.
    if (flags == DISPATCH_PROPERTYGET) {
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = SysAllocString(name == "ResultText" ? L"ARMOUR" : L"klar");
    }
    return S_OK;
  }
  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  // Only the events interface is offered; any other interface gives CONNECT_E_NOCONNECTION.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (!IsEqualIID(iid, cryptserve::kDiidGnuPGEvents)) return CONNECT_E_NOCONNECTION;
    *out = this;
    return S_OK;
  }
  // IConnectionPoint
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  // Keeps the sink as IDispatch and returns cookie 7, which the Unadvise line must echo.
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* s, DWORD* cookie) override {
    s->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink));
    calls.push_back("Advise");
    *cookie = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    calls.push_back("Unadvise " + std::to_string(cookie));
    if (sink) sink->Release();
    sink = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

 private:
  // Calls the sink's GetPassphrase with a by-reference text, a true flag and a by-reference
  // cancel, stored last to first in rgvarg. It then reads back what the client wrote and frees the
  // text.
  void askPassphrase() {
    BSTR pass = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[3];
    V_VT(&args[2]) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&args[2]) = &pass;
    V_VT(&args[1]) = VT_BOOL;
    V_BOOL(&args[1]) = VARIANT_TRUE;
    V_VT(&args[0]) = VT_BYREF | VT_BOOL;
    V_BOOLREF(&args[0]) = &cancel;
    DISPPARAMS params{args, nullptr, 3, 0};
    sink->Invoke(cryptserve::kDispidGetPassphrase, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    passphraseSeen = narrow(pass);
    cancelSeen = cancel != VARIANT_FALSE;
    SysFreeString(pass);
  }
  std::vector<std::string> members_;
};

// Always types the same passphrase and returns answer as the outcome. It records each wrong flag
// and counts forgets.
class Typed : public PassphraseSource {
 public:
  int answer = 1;
  std::vector<bool> wrongFlags;
  int forgets = 0;
  int ask(std::uintptr_t, bool wrong, std::string& passphrase) override {
    wrongFlags.push_back(wrong);
    passphrase = "geheim";
    return answer;
  }
  void forget() override { ++forgets; }
};

// A full encrypt-and-sign run with the event. It checks the exact member sequence from Advise to
// Unadvise, the ciphertext taken from ResultText, and what the sink answered.
TEST(GnuPGServerClient, MembersByNameInOrderAndThePassphraseEvent) {
  FakeGnuPG fake;
  fake.raiseEvent = true;
  Typed typed;
  PluginOptions options;
  options.pgpPath = "C:\\Program Files\\GnuPG\\bin";
  // The factory wraps the fake for each operation's owner. The last argument is a string predicate
  // that always answers false.
  ServerBackend backend([&](std::uintptr_t owner) { return wrapGnuPGServer(&fake, typed, owner); }, options,
                        [](const std::string&) { return false; });
  PgpJob job;
  job.recp.listParse("Bob\tbob@example.com");
  job.plaintext = "Text";
  job.charset = "iso-8859-1";
  job.defaultSignKey = "me";
  ASSERT_EQ(backend.encryptAndSign(job, kModeEncryptAndSign), kActionDone) << job.lastErrorString;
  // The program path is the configured folder with \gpg.exe appended. The recipient's key is
  // checked before it is added, and the signing key is set before the text properties.
  std::vector<std::string> want = {"Advise",
                                   "put ProgramPath 'C:\\Program Files\\GnuPG\\bin\\gpg.exe'",
                                   "KeyCheck 'bob@example.com' 0 &long",
                                   "AddRecipient 'bob@example.com' &long",
                                   "SetSigningKey 'me' 1",
                                   "put ArmorOutput true",
                                   "put TextMode true",
                                   "put PlainText 'Text'",
                                   "put Pgp2Mode false",
                                   "put Charset 'iso-8859-1'",
                                   "EncryptAndSign",
                                   "get ResultText",
                                   "Unadvise 7"};
  EXPECT_EQ(fake.calls, want);
  EXPECT_EQ(job.ciphertext, "ARMOUR");
  EXPECT_EQ(fake.passphraseSeen, "geheim");
  EXPECT_FALSE(fake.cancelSeen);
  // The event's true flag reaches the source as its wrong flag.
  EXPECT_EQ(typed.wrongFlags, std::vector<bool>{true});
  EXPECT_EQ(typed.forgets, 1);  // a wrong passphrase is forgotten before asking again

  // a cancelled question sets the event's cancel flag
  fake.calls.clear();
  // Answer 2 cancels the question. The event's cancel flag is then set and no passphrase is
  // returned.
  typed.answer = 2;
  fake.operationCode = 16;
  EXPECT_EQ(backend.encryptAndSign(job, kModeSign), kActionCancelled);
  EXPECT_TRUE(fake.cancelSeen);
  EXPECT_EQ(fake.passphraseSeen, "");
}

// Runs without the event. It checks that decryptAndVerify reads the out arguments of Decrypt and
// SignatureDate and the PlainText property into the job.
TEST(GnuPGServerClient, DecryptReadsTheOutArguments) {
  FakeGnuPG fake;
  Typed typed;
  PluginOptions options;
  ServerBackend backend([&](std::uintptr_t owner) { return wrapGnuPGServer(&fake, typed, owner); }, options,
                        [](const std::string&) { return false; });
  PgpJob job;
  job.ciphertext = "CIPHER";
  ASSERT_EQ(backend.decryptAndVerify(job), kActionDone) << job.lastErrorString;
  EXPECT_EQ(job.msgType, 3);
  EXPECT_EQ(job.plaintext, "klar");
  EXPECT_EQ(job.signatureState, 10);
  EXPECT_EQ(job.signatureInfo, "Bob (0x0A0B0C0D)");
  EXPECT_EQ(job.signatureDate, "13.12.2026");
  ASSERT_GE(fake.calls.size(), 9u);  // Advise, the two flags, the text, PGP 2 mode, charset first
  // The by-reference outputs sit around one literal 0, in rgvarg slot 2.
  EXPECT_EQ(fake.calls[6], "Decrypt &long &text 0 &long &long");
  EXPECT_EQ(fake.calls[7], "get PlainText");
  EXPECT_EQ(fake.calls[8], "SignatureDate &text &long");
}

}  // namespace
}  // namespace ql::qlpgp
