// cryptserve.dll under Wine as the plug-in drives it: created by ProgID, members found by name,
// a sink advised for GetPassphrase, and the stand-in gpg.exe (in a folder with blanks in its
// name) answering with the status output recorded from Debian's gpg.
#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qlpgp/cryptserve/cryptserve_ids_win.h"
#include "win/com/bstr_win.h"

namespace ql::cryptserve {
namespace {

namespace fs = std::filesystem;
using win::com::toAnsi;
using win::com::toBstr;

// The passphrase the recorded runs count as right. Sign and decrypt cases must answer it to
// succeed, and the end of EncryptAndSignWithPassphraseQuestions checks that the call log never
// contains it.
const char* const kAlicePass = "alice pass";

// Reads the whole fixture in binary mode, so CRLF line ends survive for byte-for-byte comparison.
// A missing file gives an empty string rather than an error.
std::string fixture(const std::string& name) {
  std::ifstream in(fs::path(QL_GPG_FIXTURES) / name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A member name for messages (toAnsi takes only real BSTRs).
std::string narrow(const wchar_t* text) {
  // Only sizeof out - 1 bytes are offered to the conversion, so the last byte stays zero and out
  // is terminated even when a name does not fit.
  char out[128] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
  return out;
}

fs::path binDir() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path();
}

// Answers GetPassphrase from a list: a passphrase, or nullptr to cancel.
class Sink final : public IDispatch {
 public:
  // Consumed front to back, one per GetPassphrase call. Once it is empty, every further question
  // is cancelled.
  std::deque<const char*> answers;
  // The wrongPassphrase argument of each question, in the order asked, so the cases can compare
  // the whole sequence.
  std::vector<bool> wrongFlags;

  // Answers IID_IUnknown, IID_IDispatch and the event dispinterface, the ids Advise and the server
  // may ask the sink for.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kDiidGnuPGEvents)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Never deletes: the count is only kept, and the object is a member of the fixture.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
  // With no type information offered, the server can only reach the sink through DISPIDs passed to
  // Invoke.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // IDispatch passes arguments right to left, so rgvarg[0] is the last parameter (cancel) and
  // rgvarg[2] the first (passphrase). Any other member or argument count is refused.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (id != kDispidGetPassphrase || p->cArgs != 3) return DISP_E_MEMBERNOTFOUND;
    // reversed order: cancel, wrongPassphrase, passphrase
    if (V_VT(&p->rgvarg[0]) != (VT_BYREF | VT_BOOL) || V_VT(&p->rgvarg[1]) != VT_BOOL ||
        V_VT(&p->rgvarg[2]) != (VT_BYREF | VT_BSTR))
      return DISP_E_TYPEMISMATCH;
    // Recorded before the answer is chosen, so a question that is cancelled still appears in
    // wrongFlags.
    wrongFlags.push_back(V_BOOL(&p->rgvarg[1]) != VARIANT_FALSE);
    // Example: with answers {"falsch", kAlicePass}, the first call answers "falsch", the second
    // kAlicePass, and a third would find the deque empty and cancel.
    const char* answer = answers.empty() ? nullptr : answers.front();
    if (!answers.empty()) answers.pop_front();
    *V_BOOLREF(&p->rgvarg[0]) = answer ? VARIANT_FALSE : VARIANT_TRUE;
    // On cancel the server's BSTR is left untouched.
    if (answer) win::com::assignBstr(V_BSTRREF(&p->rgvarg[2]), answer);
    return S_OK;
  }

 private:
  // Starts at 1 for the reference the fixture itself holds.
  ULONG refs_ = 1;
};

// The server object through IDispatch by member name.
class Server {
 public:
  // Takes over one reference to d; the destructor gives it back.
  explicit Server(IDispatch* d) : d_(d) {}
  ~Server() {
    if (d_) d_->Release();
  }
  // Resolves the name on every use. A failed lookup is recorded as a test failure and
  // DISPID_UNKNOWN is returned, so the following Invoke fails as well.
  DISPID id(const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    EXPECT_EQ(d_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id), S_OK) << narrow(name);
    return id;
  }
  // A property put needs DISPID_PROPERTYPUT as its single named argument. value is cleared
  // afterwards, so put owns any BSTR passed to it and callers must not free it.
  void put(const wchar_t* name, VARIANT value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&value, &named, 1, 1};
    EXPECT_EQ(d_->Invoke(id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr),
              S_OK);
    VariantClear(&value);
  }
  void putText(const wchar_t* name, const std::string& text) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = toBstr(text);
    put(name, v);
  }
  void putFlag(const wchar_t* name, bool on) {
    VARIANT v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = on ? VARIANT_TRUE : VARIANT_FALSE;
    put(name, v);
  }
  // Any result that is not a BSTR reads as an empty string.
  std::string getText(const wchar_t* name) {
    DISPPARAMS none{};
    VARIANT r;
    VariantInit(&r);
    EXPECT_EQ(d_->Invoke(id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr),
              S_OK);
    const std::string text = V_VT(&r) == VT_BSTR ? toAnsi(V_BSTR(&r)) : "";
    VariantClear(&r);
    return text;
  }
  // args in call order; returns the method's result as a number
  long call(const wchar_t* name, std::vector<VARIANT> args = {}) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS p{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT r;
    VariantInit(&r);
    EXPECT_EQ(d_->Invoke(id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK)
        << narrow(name);
    // -1000 lies outside every StatusCode, so a missing or non-I4 result can never match an
    // expected code.
    const long n = V_VT(&r) == VT_I4 ? V_I4(&r) : -1000;
    VariantClear(&r);
    // Only BSTR arguments are freed, once, after the call. By-reference arguments point into the
    // caller's variables and are left alone.
    for (auto& a : args)
      if (V_VT(&a) == VT_BSTR) VariantClear(&a);
    return n;
  }
  long keyMethod(const wchar_t* name, const std::string& key, bool withFlag) {
    // Preset so a call that never writes the out argument gives -1000.
    long code = -1000;
    std::vector<VARIANT> a(withFlag ? 3 : 2);
    V_VT(&a[0]) = VT_BSTR;
    V_BSTR(&a[0]) = toBstr(key);
    if (withFlag) {
      V_VT(&a[1]) = VT_I4;
      V_I4(&a[1]) = 0;
    }
    V_VT(&a.back()) = VT_BYREF | VT_I4;
    V_I4REF(&a.back()) = &code;
    call(name, a);
    return code;
  }
  IDispatch* dispatch() { return d_; }

 private:
  IDispatch* d_;
};

class CryptServeWin : public ::testing::Test {
 protected:
  // Order matters: the DLL must register itself before CLSIDFromProgID can map kProgId.
  // gpg_standin.exe is copied as gpg.exe into a folder whose name has blanks, so quoting of the
  // program path is exercised.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    HMODULE dll = LoadLibraryA((binDir() / "cryptserve.dll").string().c_str());
    ASSERT_NE(dll, nullptr);
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    // DllRegisterServer writes the ProgID and class entries that CLSIDFromProgID and
    // CoCreateInstance then read.
    ASSERT_EQ(reg(), S_OK);
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    folder_ = fs::path(temp) / "GnuPG Test Folder";
    fs::create_directories(folder_);
    fs::copy_file(binDir() / "gpg_standin.exe", folder_ / "gpg.exe", fs::copy_options::overwrite_existing);
    // Drops the log of an earlier test, so calls() shows only this test's runs; removing a missing
    // file is not an error.
    fs::remove(folder_ / "gpg-calls.txt");
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
    ASSERT_TRUE(IsEqualCLSID(clsid, kClsidGnuPG));
    IDispatch* d = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d)),
              S_OK);
    // server_ owns d before the connection-point calls, so TearDown still releases it if a later
    // ASSERT returns early.
    server_ = std::make_unique<Server>(d);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(d->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(kDiidGnuPGEvents, &point_), S_OK);
    container->Release();
    // sink_ is a fixture member, so it outlives the connection until TearDown unadvises it.
    ASSERT_EQ(point_->Advise(&sink_, &cookie_), S_OK);
    // Every test starts from these settings.
    server_->putText(L"ProgramPath", (folder_ / "gpg.exe").string());
    server_->putFlag(L"ArmorOutput", true);
    server_->putFlag(L"TextMode", true);
  }
  // The connection is undone and the server released before CoUninitialize, since COM objects must
  // be released while COM is still initialized.
  void TearDown() override {
    if (point_) {
      point_->Unadvise(cookie_);
      point_->Release();
    }
    server_.reset();
    CoUninitialize();
  }
  // The command lines recorded in gpg-calls.txt beside the copied gpg.exe, or empty if no file was
  // written.
  std::string calls() {
    std::ifstream in(folder_ / "gpg-calls.txt", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path folder_;
  Sink sink_;
  std::unique_ptr<Server> server_;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
};

// Each key must give the same code from KeyCheck and from AddRecipient: 1 usable, 17 expired (old)
// or revoked (gone), 19 not found.
TEST_F(CryptServeWin, KeyChecksAndRecipients) {
  const struct {
    const char* key;
    long code;
  } cases[] = {{"bob@example.com", 1}, {"alice@example.com", 1}, {"old@example.com", 17},
               {"gone@example.com", 17}, {"nobody@example.com", 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(server_->keyMethod(L"KeyCheck", c.key, true), c.code);
    EXPECT_EQ(server_->keyMethod(L"AddRecipient", c.key, false), c.code);
  }
  // Bob and Alice were accepted as recipients in the loop above, so the request is complete and
  // only Pgp2Mode decides the result.
  server_->putText(L"PlainText", fixture("encrypt.in"));
  server_->putFlag(L"Pgp2Mode", true);
  EXPECT_EQ(server_->call(L"Encrypt"), 20);  // the stand-in answers as GnuPG 2
  // the program path was quoted: its folder has blanks
  const std::string log = calls();
  // The quoted path must be followed directly by --batch.
  EXPECT_NE(log.find("\"" + (folder_ / "gpg.exe").string() + "\" --batch"), std::string::npos) << log;
}

// A first question always has wrongPassphrase false and each repeat has it true. Three wrong
// answers end in 22, a cancel in 16, and an empty answer in 15.
TEST_F(CryptServeWin, EncryptAndSignWithPassphraseQuestions) {
  const struct {
    const wchar_t* method;
    const char* expected;  // the recorded output the result must be
    std::deque<const char*> answers;
    long code;
    std::vector<bool> wrongFlags;
  } cases[] = {
      {L"Encrypt", "encrypt.none.out", {}, 1, {}},
      {L"EncryptAndSign", "encrypt-sign.right.out", {kAlicePass}, 1, {false}},
      {L"Sign", "sign.right.out", {"falsch", kAlicePass}, 1, {false, true}},
      {L"Sign", "", {nullptr}, 16, {false}},
      {L"Sign", "", {"eins", "zwei", "drei"}, 22, {false, true, true}},
      {L"Sign", "", {""}, 15, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << narrow(c.method) << " " << c.code);
    Server& s = *server_;
    s.putText(L"PlainText", fixture("encrypt.in"));
    // The same server object serves every case, so bob is added again each time and must still be
    // accepted.
    ASSERT_EQ(s.keyMethod(L"AddRecipient", "bob@example.com", false), 1);
    VARIANT key[2];
    V_VT(&key[0]) = VT_BSTR;
    V_BSTR(&key[0]) = toBstr("alice@example.com");
    V_VT(&key[1]) = VT_I4;
    V_I4(&key[1]) = 1;
    // call frees key[0]'s BSTR after the call, since the vector holds the same pointer.
    s.call(L"SetSigningKey", {key[0], key[1]});
    sink_.answers = c.answers;
    sink_.wrongFlags.clear();
    EXPECT_EQ(s.call(c.method), c.code);
    EXPECT_EQ(sink_.wrongFlags, c.wrongFlags);
    // Only a successful result is compared, byte for byte, with the recorded output.
    if (c.code == 1) {
      EXPECT_EQ(s.getText(L"ResultText"), fixture(c.expected));
    }
  }
  // Checked once over every case's runs: passphrases travel through --passphrase-fd, and no answer
  // given in any case appears on a command line.
  const std::string log = calls();
  EXPECT_NE(log.find("--passphrase-fd"), std::string::npos);
  for (const char* secret : {kAlicePass, "falsch", "eins"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(CryptServeWin, DecryptAndVerify) {
  const struct {
    const char* input;
    std::deque<const char*> answers;
    long code, kind, signature;
    const char* info;  // how the signature info begins
    std::vector<bool> wrongFlags;
  } cases[] = {
      {"decrypt.in", {"falsch", kAlicePass}, 1, 3, 3, "Bob Example <bob@example.com> (0x", {false, true}},
      {"decrypt.in", {nullptr}, 16, 0, 0, "", {false}},
      {"decrypt.in", {"eins", "zwei", "drei"}, 22, 0, 0, "", {false, true, true}},
      {"decrypt-no-passphrase.in", {}, 1, 1, 0, "", {}},
      {"decrypt-not-for-us.in", {}, 19, 0, 0, "", {}},
      {"verify-good.in", {}, 1, 2, 3, "Bob Example <bob@example.com> (0x", {}},
      {"verify-bad.in", {}, 1, 2, 2, "Bob Example <bob@example.com> (0x", {}},
      {"verify-unknown.in", {}, 1, 2, 1, "0x", {}},
      {"verify-expired.in", {}, 1, 2, 3, "Old <old@example.com> (0x", {}},
      {"verify-revoked.in", {}, 1, 2, 2, "Gone <gone@example.com> (0x", {}},
      {"no-data.in", {}, 9, 0, 0, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " " << c.code);
    Server& s = *server_;
    s.putText(L"CipherText", fixture(c.input));
    sink_.answers = c.answers;
    sink_.wrongFlags.clear();
    long sig = -1, kind = -1, code = -1;
    // The server allocates info; SysFreeString on a null pointer does nothing, so it is safe when
    // nothing was written.
    BSTR info = nullptr;
    // Decrypt's parameters in call order: signature, info, flag 0, kind, status. The status is
    // read from the by-ref argument, not from the method's result.
    std::vector<VARIANT> a(5);
    V_VT(&a[0]) = VT_BYREF | VT_I4;
    V_I4REF(&a[0]) = &sig;
    V_VT(&a[1]) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&a[1]) = &info;
    V_VT(&a[2]) = VT_I4;
    V_I4(&a[2]) = 0;
    V_VT(&a[3]) = VT_BYREF | VT_I4;
    V_I4REF(&a[3]) = &kind;
    V_VT(&a[4]) = VT_BYREF | VT_I4;
    V_I4REF(&a[4]) = &code;
    s.call(L"Decrypt", a);
    const std::string infoText = info ? toAnsi(info) : "";
    SysFreeString(info);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(sink_.wrongFlags, c.wrongFlags);
    // Kind, signature and date are only meaningful after a successful decrypt.
    if (code != 1) continue;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(sig, c.signature);
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(infoText.rfind(c.info, 0), 0u) << infoText;
    // Plaintext is skipped for a bad signature; verify-bad.in had "Zweite" replaced, so its text
    // no longer contains the line.
    if (c.signature != 2) {
      EXPECT_NE(s.getText(L"PlainText").find("Zweite Zeile."), std::string::npos);
    }
    BSTR date = nullptr;
    long dateCode = -1;
    std::vector<VARIANT> d(2);
    V_VT(&d[0]) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&d[0]) = &date;
    V_VT(&d[1]) = VT_BYREF | VT_I4;
    V_I4REF(&d[1]) = &dateCode;
    // Reads the date of the signature from the Decrypt just done.
    s.call(L"SignatureDate", d);
    const std::string dateText = date ? toAnsi(date) : "";
    SysFreeString(date);
    // A date is expected whenever a signature was found, except on the tampered message. Such a
    // date is 19 characters; otherwise the status is 9 and the text empty.
    const bool dated = c.signature != 0 && std::string(c.input) != "verify-bad.in";
    EXPECT_EQ(dateCode, dated ? 1 : 9);
    EXPECT_EQ(dateText.size(), dated ? 19u : 0u) << dateText;
  }
}

// The server rejects unknown names and matches names regardless of case.
TEST_F(CryptServeWin, UnknownNamesAndMissingRequests) {
  LPOLESTR name = const_cast<LPOLESTR>(L"NoSuchMember");
  DISPID id = 0;
  EXPECT_EQ(server_->dispatch()->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(server_->id(L"plaintext"), server_->id(L"PlainText"));  // names are case-blind
  // No text gives 9 even though no recipient is set either: the text is checked first.
  EXPECT_EQ(server_->call(L"Encrypt"), 9);  // no text
  server_->putText(L"PlainText", fixture("encrypt.in"));
  EXPECT_EQ(server_->call(L"Encrypt"), 5);  // no recipient
  server_->putText(L"ProgramPath", (folder_ / "missing.exe").string());
  // AddRecipient already runs the program, so a path to a missing file gives 6.
  ASSERT_EQ(server_->keyMethod(L"AddRecipient", "bob@example.com", false), 6);
}

TEST_F(CryptServeWin, GpgFoundThroughGnuPGsInstallFolderWithoutProgramPath) {
  // GnuPG 2 keeps gpg.exe in bin\ below the install folder, GnuPG 1 in the folder itself
  const fs::path install = folder_ / "GnuPG Install";
  fs::create_directories(install / "bin");
  fs::copy_file(binDir() / "gpg_standin.exe", install / "bin" / "gpg.exe", fs::copy_options::overwrite_existing);
  fs::remove(install / "bin" / "gpg-calls.txt");
  HKEY key = nullptr;
  // The server looks up "Install Directory" here when ProgramPath is empty; the tree is deleted
  // again before the checks, so later tests see no such entry.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\GNU\\GnuPG", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string dir = install.string();
  RegSetValueExA(key, "Install Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                 static_cast<DWORD>(dir.size() + 1));
  RegCloseKey(key);
  server_->putText(L"ProgramPath", "");
  EXPECT_EQ(server_->keyMethod(L"KeyCheck", "bob@example.com", true), 1);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\GNU");
  std::ifstream in(install / "bin" / "gpg-calls.txt");
  std::string line;
  std::getline(in, line);
  // The first run must start with the quoted bin\gpg.exe path and list keys with -- before the
  // key.
  EXPECT_EQ(line.rfind("\"" + (install / "bin" / "gpg.exe").string() + "\" ", 0), 0u) << line;
  EXPECT_NE(line.find("--list-keys -- bob@example.com"), std::string::npos) << line;
}

}  // namespace
}  // namespace ql::cryptserve
