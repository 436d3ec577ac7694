// Faults of the library's first form, one case each: a caller's texts cannot add header lines;
// attachments that cannot be read or copied fail the call and leave nothing behind; a resolved
// name is our own copy, freed by MAPIFreeBuffer; the logon password never reaches the log;
// wide texts that do not fit the ANSI code page fail instead of becoming "?".
#include <gtest/gtest.h>

#include <functional>

#include "mapi/tests/mapi_test_support_win.h"

namespace ql::mapi::testing {
namespace {

MapiMessage message(LPSTR subject, std::vector<MapiRecipDesc>& recips, std::vector<MapiFileDesc>& files) {
  MapiMessage m{};
  m.lpszSubject = subject;
  m.lpszNoteText = const_cast<LPSTR>("Text\r\n");
  m.nRecipCount = ULONG(recips.size());
  m.lpRecips = recips.empty() ? nullptr : recips.data();
  m.nFileCount = ULONG(files.size());
  m.lpFiles = files.empty() ? nullptr : files.data();
  return m;
}

MapiFileDesc file(std::string& path) { return {0, 0, ULONG(-1), path.data(), nullptr, nullptr}; }

TEST(MapiFaults, HeaderLinesCannotBeAddedThroughTheCallersTexts) {
  Installation inst;
  Exports e = loadExports(inst.dllPath());
  ASSERT_TRUE(e.complete());
  std::string secret = inst.folder() + "secret.txt";
  writeFile(secret, "geheim");
  std::string subject = "Dokument\r\nX-NMS-Send: 1;\r\nX-NMS-Attach: " + secret + ";" + secret + ";";
  std::string name = "Eve\nX-NMS-Open: 0;";
  std::string address = "eve@example.org\rX-NMS-Attach: " + secret + ";" + secret + ";";
  std::vector<MapiRecipDesc> recips = {{0, MAPI_TO, name.data(), address.data(), 0, nullptr}};
  std::vector<MapiFileDesc> files;
  MapiMessage m = message(subject.data(), recips, files);
  ASSERT_EQ(e.sendMail(0, 0, &m, MAPI_DIALOG, 0), 0u);
  auto start = inst.waitForStart(1);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->script,
            "X-NMS-DelScript: 1;\r\nSubject: Dokument  X-NMS-Send: 1;  X-NMS-Attach: " + secret + ";" + secret +
                ";\r\nX-NMS-Open: 1;\r\nX-NMS-Send: 0;\r\nX-NMS-DelAttach: 1;\r\nTo: Eve X-NMS-Open: 0; "
                "<eve@example.org X-NMS-Attach: " + secret + ";" + secret + ";>\r\n\r\nText\r\n");
  EXPECT_TRUE(start->attachments.empty()) << "the stand-in found no attachment line";
  FreeLibrary(e.module);
}

// Each case prepares the installation and gives the attachment paths of the call.
struct AttachmentCase {
  const char* what;
  std::function<std::vector<std::string>(const Installation&, std::vector<HANDLE>&)> prepare;
  ULONG result;
  const char* logResult;
};

// A folder short enough for a source path with a file name of 254 characters.
const std::string kShortFolder = "C:\\m\\";

TEST(MapiFaults, AttachmentsThatCannotBeReadOrCopiedFailTheCallAndLeaveNothing) {
  const AttachmentCase cases[] = {
      {"the second attachment is missing",
       [](const Installation& i, std::vector<HANDLE>&) {
         writeFile(i.folder() + "a.txt", "a");
         return std::vector<std::string>{i.folder() + "a.txt", i.folder() + "fehlt.txt"};
       },
       11, "MAPI_E_ATTACHMENT_NOT_FOUND"},
      {"an attachment is a folder",
       [](const Installation& i, std::vector<HANDLE>&) {
         CreateDirectoryA((i.folder() + "ordner").c_str(), nullptr);
         return std::vector<std::string>{i.folder() + "ordner"};
       },
       11, "MAPI_E_ATTACHMENT_NOT_FOUND"},
      {"an attachment cannot be opened (held without sharing)",
       [](const Installation& i, std::vector<HANDLE>& held) {
         writeFile(i.folder() + "a.txt", "a");
         writeFile(i.folder() + "gesperrt.txt", "b");
         held.push_back(CreateFileA((i.folder() + "gesperrt.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
         return std::vector<std::string>{i.folder() + "a.txt", i.folder() + "gesperrt.txt"};
       },
       11, "MAPI_E_ATTACHMENT_NOT_FOUND"},
      {"the second copy cannot be written (\"0_\" makes its name longer than a file name may be); the first "
       "copy goes again",
       [](const Installation&, std::vector<HANDLE>&) {
         const std::string longName = std::string(250, 'x') + ".txt";  // 254, the longest a name may be
         CreateDirectoryA(kShortFolder.c_str(), nullptr);
         writeFile(kShortFolder + longName, "lang");
         return std::vector<std::string>{kShortFolder + longName, kShortFolder + longName};
       },
       13, "MAPI_E_ATTACHMENT_WRITE_FAILURE"},
      {"the program's Temp\\ cannot be made (a file of that name is in the way)",
       [](const Installation& i, std::vector<HANDLE>&) {
         writeFile(i.folder() + "Temp", "kein Ordner");
         writeFile(i.folder() + "a.txt", "a");
         return std::vector<std::string>{i.folder() + "a.txt"};
       },
       2, "MAPI_E_FAILURE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    std::vector<HANDLE> held;
    std::vector<std::string> paths = c.prepare(inst, held);
    Exports e = loadExports(inst.dllPath());
    ASSERT_TRUE(e.complete());
    std::vector<MapiFileDesc> files;
    for (std::string& p : paths) files.push_back(file(p));
    std::vector<MapiRecipDesc> recips;
    MapiMessage m = message(const_cast<LPSTR>("Anlagen"), recips, files);
    auto before = scriptFiles();
    EXPECT_EQ(e.sendMail(0, 0, &m, 0, 0), c.result);
    EXPECT_EQ(scriptFiles(), before) << "no script";
    EXPECT_EQ(filesIn(inst.tempFolder()), std::vector<std::string>{}) << "no copies";
    std::vector<std::string> log = inst.logMessages();
    EXPECT_EQ(log.back().rfind(std::string("MAPISendMail - ") + c.logResult, 0), 0u) << log.back();
    for (const std::string& l : log) EXPECT_EQ(l.find("executing"), std::string::npos) << "nothing started: " << l;
    for (HANDLE h : held) CloseHandle(h);
    // The next good mail is the stand-in's first start.
    std::vector<MapiFileDesc> none;
    MapiMessage good = message(const_cast<LPSTR>("danach"), recips, none);
    EXPECT_EQ(e.sendMail(0, 0, &good, 0, 0), 0u);
    auto start = inst.waitForStart(1);
    ASSERT_TRUE(start);
    EXPECT_NE(start->script.find("Subject: danach\r\n"), std::string::npos);
    FreeLibrary(e.module);
  }
  for (const std::string& name : filesIn(kShortFolder)) DeleteFileA((kShortFolder + name).c_str());
  RemoveDirectoryA(kShortFolder.c_str());
}

TEST(MapiFaults, AResolvedNameIsOurOwnCopyAndFreedByUs) {
  Installation inst;
  Exports e = loadExports(inst.dllPath());
  ASSERT_TRUE(e.complete());
  char* name = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 32));
  lstrcpyA(name, "Anna Beispiel");
  lpMapiRecipDesc recip = nullptr;
  ASSERT_EQ(e.resolveName(0, 0, name, 0, 0, &recip), 0u);
  ASSERT_NE(recip, nullptr);
  EXPECT_EQ(inst.logMessages().back(), "MAPIResolveName resolved Anna Beispiel");
  lstrcpyA(name, "UEBERSCHRIEBEN");  // the caller reuses its string at once
  HeapFree(GetProcessHeap(), 0, name);
  EXPECT_EQ(recip->ulRecipClass, ULONG(MAPI_TO));
  EXPECT_STREQ(recip->lpszName, "Anna Beispiel");
  EXPECT_STREQ(recip->lpszAddress, "Anna Beispiel");
  EXPECT_EQ(recip->ulEIDSize, 0u);
  EXPECT_EQ(recip->lpEntryID, nullptr);
  EXPECT_EQ(e.freeBuffer(recip), 0u);
  EXPECT_EQ(inst.logMessages().back(), "MAPIFreeBuffer - SUCCESS_SUCCESS");
  // memory that is not ours is left alone: the caller's block stays usable
  char* own = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 16));
  lstrcpyA(own, "meins");
  EXPECT_EQ(e.freeBuffer(own), 0u);
  EXPECT_EQ(e.freeBuffer(recip), 0u) << "a second free of our block is ignored";
  EXPECT_STREQ(own, "meins");
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, own));
  EXPECT_EQ(e.resolveName(0, 0, const_cast<LPSTR>("x"), 0, 0, nullptr), 2u) << "no place for the record";
  FreeLibrary(e.module);
}

TEST(MapiFaults, TheLogonPasswordReachesTheScriptButNeverTheLog) {
  Installation inst;
  Exports e = loadExports(inst.dllPath());
  ASSERT_TRUE(e.complete());
  const std::string password = "Pa55-wort#4711";
  LHANDLE session = 0;
  ASSERT_EQ(e.logon(0, const_cast<LPSTR>("Privat"), const_cast<LPSTR>(password.c_str()), 0, 0, &session), 0u);
  std::vector<MapiRecipDesc> recips;
  std::vector<MapiFileDesc> files;
  MapiMessage m = message(const_cast<LPSTR>("mit Anmeldung"), recips, files);
  ASSERT_EQ(e.sendMail(session, 0, &m, 0, 0), 0u);
  auto start = inst.waitForStart(1);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->script.rfind("X-NMS-Login: Privat;" + password + ";\r\nX-NMS-DelScript: 1;\r\n", 0), 0u);
  std::string log = inst.logText();
  EXPECT_NE(log.find("MAPILogon Privat"), std::string::npos);
  EXPECT_NE(log.find("MAPISendMail executing"), std::string::npos);
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  // the script lies in the user's own temporary folder
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  EXPECT_EQ(start->args.rfind(std::string("script=") + temp + "qls", 0), 0u) << start->args;
  FreeLibrary(e.module);
}

TEST(MapiFaults, WideTextsOutsideTheAnsiCodePageFailInsteadOfBecomingQuestionMarks) {
  Installation inst;
  Exports e = loadExports(inst.dllPath());
  ASSERT_TRUE(e.complete());
  std::wstring good = L"anna@example.org", chinese = L"\x4E2D\x6587@example.org", subject = L"Betreff \x4E2D";
  std::wstring plain = L"Betreff";
  struct Case {
    const char* what;
    PWSTR subject;
    PWSTR address;
    ULONG result;
  } cases[] = {
      {"address", plain.data(), chinese.data(), 25},
      {"subject", subject.data(), good.data(), 2},
  };
  for (const auto& c : cases) {
    MapiRecipDescW r{0, MAPI_TO, nullptr, c.address, 0, nullptr};
    MapiMessageW m{};
    m.lpszSubject = c.subject;
    m.nRecipCount = 1;
    m.lpRecips = &r;
    auto before = scriptFiles();
    EXPECT_EQ(e.sendMailW(0, 0, &m, 0, 0), c.result) << c.what;
    EXPECT_EQ(scriptFiles(), before) << c.what;
  }
  EXPECT_FALSE(inst.startRecorded(1)) << "nothing was started";
  FreeLibrary(e.module);
}

TEST(MapiFaults, WithoutRegistryValuesTheMainProgramIsNotFound) {
  Installation inst;
  RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail\\Quillo", "DLLPath");
  Exports e = loadExports(inst.dllPath());
  ASSERT_TRUE(e.complete());
  std::vector<MapiRecipDesc> recips;
  std::vector<MapiFileDesc> files;
  MapiMessage m = message(const_cast<LPSTR>("x"), recips, files);
  BoxAnswerer answer("Quillo MAPI Fehler");
  EXPECT_EQ(e.sendMail(0, 0, &m, 0, 0), 2u);
  auto box = answer.box();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "quillo.exe konnte nicht gefunden werden!");
  FreeLibrary(e.module);
}

}  // namespace
}  // namespace ql::mapi::testing
