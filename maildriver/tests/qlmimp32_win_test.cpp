// qlmimp32.dll as its callers reach it: the flat ImportMail bound by name with hex arguments,
// and DLLClass created by COM after self-registration, late-bound through IDispatch.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "maildriver/tests/hex_text.h"
#include "qlmimp32.h"

namespace {

using ql::mail::testing::hex;
using ql::testing::readFile;
using ql::testing::TempDir;

using FlatImportMail = LONG(WINAPI*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                     LONG, const char*, const char*, char*);
using ServerCall = HRESULT(WINAPI*)();

// The test mail has an 8-bit display name, an encoded-word subject and a two-digit year. Its
// multipart/mixed body nests text and HTML alternatives beside a base64 PDF whose Content-ID holds
// "%40".
constexpr const char* kMail =
    "From: \"Gr\xfc\xdf, Anna\" <anna@example.org>\r\n"
    "To: bob@example.org\r\n"
    "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?= aus Bern\r\n"
    "Date: Tue, 2 Dec 03 9:05:07 +0100\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: multipart/alternative; boundary=\"b2\"\r\n"
    "\r\n"
    "--b2\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Sch=F6ne Gr=FC=DFe\r\n"
    "--b2\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<p>Sch&ouml;ne Gr&uuml;&szlig;e</p>\r\n"
    "--b2--\r\n"
    "--b1\r\n"
    "Content-Type: application/pdf; name=\"Bericht 2003.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-ID: <part1%40example.org>\r\n"
    "\r\n"
    "JVBERi0xLjQKJcOkw7zDtsOfCg==\r\n"
    "--b1--\r\n";

// Folder arguments are passed with a trailing backslash appended to the temp folder path.
std::string winDir(const TempDir& d) { return d.path().string() + "\\"; }

class Qlmimp32Test : public ::testing::Test {
 protected:
  // Each test loads the DLL again and writes the mail into the source folder; source_ keeps what
  // write returns, used as the source path.
  void SetUp() override {
    library_ = LoadLibraryA("qlmimp32.dll");
    ASSERT_NE(library_, nullptr);
    source_ = source.write("mail.eml", kMail);
  }
  void TearDown() override {
    if (library_) FreeLibrary(library_);
  }
  template <class Function>
  Function entry(const char* name) {
    // Looks an export up by name and casts it through void* to the wanted function type; the
    // result is null when the export is absent.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }

  // The flat call as the receive module makes it, with the keep-date flag so that two runs
  // give the same bytes.
  LONG flatImport(const std::string& sourcePath, const TempDir& dest, const TempDir& attach, std::string& result) {
    auto importMail = entry<FlatImportMail>("ImportMail");
    EXPECT_NE(importMail, nullptr);
    if (!importMail) return -1;
    // The DLL writes its result text into this 1024-byte buffer of spaces; all 1024 bytes,
    // trailing spaces included, go back through result.
    std::vector<char> buffer(1024, ' ');
    // Every text argument is hex-encoded. In order: source, user folder, destination, attachment
    // folder, temp folder, "Privat", the number 2, a null pointer, "1" and the result buffer.
    LONG rc = importMail(hex(sourcePath).c_str(), hex(winDir(user)).c_str(), hex(winDir(dest)).c_str(),
                         hex(winDir(attach)).c_str(), hex(winDir(temp)).c_str(), hex("Privat").c_str(), 2,
                         nullptr, hex("1").c_str(), buffer.data());
    result.assign(buffer.data(), buffer.size());
    return rc;
  }

  HMODULE library_ = nullptr;
  TempDir source, user, temp, flatDest, flatAttach, comDest, comAttach;
  std::string source_;
};

// The variant refers to the caller's BSTR, so the callee can write through it, as the result
// buffer needs.
VARIANT byRefText(BSTR* text) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&v) = text;
  return v;
}

TEST_F(Qlmimp32Test, FlatEntryAndComClassStoreTheSameFile) {
  std::string flatResult;
  // 1 means success here; on failure the buffer's text is shown in the message.
  ASSERT_EQ(flatImport(source_, flatDest, flatAttach, flatResult), 1) << flatResult;
  // The new file's name ends at the first NUL, and every byte after it must still be an original
  // space.
  const std::string flatName = flatResult.substr(0, flatResult.find('\0'));
  EXPECT_EQ(flatResult.find_first_not_of(' ', flatName.size() + 1), std::string::npos);
  EXPECT_EQ(flatName.rfind("In", 0), 0u);
  EXPECT_EQ(flatName.substr(flatName.size() - 4), ".new");

  auto registerServer = entry<ServerCall>("DllRegisterServer");
  auto unregisterServer = entry<ServerCall>("DllUnregisterServer");
  ASSERT_TRUE(registerServer && unregisterServer);
  // Registration has to come before the ProgID lookup, and the lookup must give the class ID the
  // header declares.
  ASSERT_EQ(registerServer(), S_OK);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(L"QLMIMP32Driver.DLLClass", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_DLLClass));
  IDispatch* driver = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&driver)),
            S_OK);

  LPOLESTR name = const_cast<LPOLESTR>(L"ImportMail");
  DISPID id = 0;
  // The DISPID is looked up by name, as a late-bound caller would do.
  ASSERT_EQ(driver->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  auto bstr = [](const std::string& s) {
    // Each byte is widened to one UTF-16 unit, which is enough because hex text and spaces are
    // ASCII.
    std::wstring w(s.begin(), s.end());
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  };
  BSTR texts[] = {bstr(hex(source_)), bstr(hex(winDir(user))), bstr(hex(winDir(comDest))),
                  bstr(hex(winDir(comAttach))), bstr(hex(winDir(temp))), bstr(hex("Privat")),
                  bstr(""), bstr(hex("1")), bstr(std::string(1024, ' '))};
  // Arguments travel in reverse order.
  VARIANT args[10];
  // IDispatch takes positional arguments last to first: args[0] is the result buffer and args[3]
  // is the number 2 as VT_I4.
  args[0] = byRefText(&texts[8]);
  args[1] = byRefText(&texts[7]);
  args[2] = byRefText(&texts[6]);
  VariantInit(&args[3]);
  V_VT(&args[3]) = VT_I4;
  V_I4(&args[3]) = 2;
  // For i=0, args[4] gets texts[5] ("Privat"); for i=5, args[9] gets texts[0], the source path.
  for (int i = 0; i < 6; ++i) args[4 + i] = byRefText(&texts[5 - i]);
  // Ten positional arguments and no named ones.
  DISPPARAMS params{args, nullptr, 10, 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  ASSERT_EQ(driver->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception, nullptr),
            S_OK);
  EXPECT_EQ(V_VT(&result), VT_I4);
  EXPECT_EQ(V_I4(&result), 1);
  // The buffer BSTR keeps its 1024-character length, and the file name is read up to the first
  // NUL, as in the flat call.
  ASSERT_EQ(SysStringLen(texts[8]), 1024u);
  std::wstring wide(texts[8], SysStringLen(texts[8]));
  const std::string comName(wide.begin(), wide.begin() + static_cast<long>(wide.find(L'\0')));

  // The argument strings are freed only after the name has been copied out of texts[8].
  for (BSTR t : texts) SysFreeString(t);

  // File2Base64 on the attachment gives the Base64 text the mail carried.
  LPOLESTR encodeName = const_cast<LPOLESTR>(L"File2Base64");
  ASSERT_EQ(driver->GetIDsOfNames(IID_NULL, &encodeName, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  BSTR files[] = {bstr(hex(winDir(comAttach) + "Bericht 2003.pdf")), bstr(hex(winDir(temp) + "b64.txt"))};
  // The order is reversed here too: encodeArgs[0] is the output file and encodeArgs[1] is the
  // attachment.
  VARIANT encodeArgs[2] = {byRefText(&files[1]), byRefText(&files[0])};
  DISPPARAMS encodeParams{encodeArgs, nullptr, 2, 0};
  VariantInit(&result);
  ASSERT_EQ(driver->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &encodeParams, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(V_I4(&result), 1);
  EXPECT_EQ(readFile(temp.file("b64.txt")), "JVBERi0xLjQKJcOkw7zDtsOfCg==\r\n");
  for (BSTR f : files) SysFreeString(f);
  driver->Release();
  CoUninitialize();
  // After unregistration the ProgID must no longer resolve.
  EXPECT_EQ(unregisterServer(), S_OK);
  CLSID gone;
  EXPECT_NE(CLSIDFromProgID(L"QLMIMP32Driver.DLLClass", &gone), S_OK);

  // Same mail file, byte for byte (the numbers in the names are drawn at random), same attachments.
  const std::string flatFile = readFile(flatDest.file(flatName));
  // The size check keeps the comparison below from passing on two empty files.
  ASSERT_GT(flatFile.size(), 256u);
  EXPECT_EQ(readFile(comDest.file(comName)), flatFile);
  // The stored file lists the attachment as name, tab-separated fields and its Content-ID, with
  // "%40" decoded to "@".
  EXPECT_NE(flatFile.find("Attach32=Bericht 2003.pdf\t\t\t0\tpart1@example.org\r\n"), std::string::npos);
  // The base64 body decoded to the PDF's raw bytes.
  EXPECT_EQ(readFile(flatAttach.file("Bericht 2003.pdf")), "%PDF-1.4\n%\xc3\xa4\xc3\xbc\xc3\xb6\xc3\x9f\n");
  EXPECT_EQ(readFile(comAttach.file("Bericht 2003.pdf")), readFile(flatAttach.file("Bericht 2003.pdf")));
}

TEST_F(Qlmimp32Test, FlatResultIsTerminatedInsideItsBuffer) {
  // A missing source whose path alone is longer than the buffer: the message is cut, and the
  // caller still finds its end.
  std::string missing = winDir(source) + std::string(1100, 'x') + ".eml";
  std::string result;
  EXPECT_EQ(flatImport(missing, flatDest, flatAttach, result), 0);
  ASSERT_EQ(result.size(), 1024u);
  // The last byte is NUL even though the text was cut. The text starts with "Datei nicht gefunden
  // (" and the source folder, and nothing was written to the destination.
  EXPECT_EQ(result[1023], '\0');
  EXPECT_EQ(result.rfind("Datei nicht gefunden (" + winDir(source), 0), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(flatDest.path()));
}

}  // namespace
