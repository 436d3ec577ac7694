// QLMAPI.dll under Wine: mails sent through Wine's own mapi32.dll (which loads the default mail
// client's library, as every MAPI client does) and directly through GetProcAddress; the main
// program's stand-in records the script and the copies it is started with.
#include <gtest/gtest.h>

#include <regex>

#include "mapi/tests/mapi_test_support_win.h"
#include "win/testing/window_testing_win.h"

namespace ql::mapi::testing {
namespace {

// The user's files: two attachments of the same name from two folders.
struct Sources {
  std::string first, second;
  explicit Sources(const Installation& inst) {
    std::string a = inst.folder() + "docs_a\\", b = inst.folder() + "docs_b\\";
    CreateDirectoryA(a.c_str(), nullptr);
    CreateDirectoryA(b.c_str(), nullptr);
    first = a + "Bericht Januar.txt";
    second = b + "Bericht Januar.txt";
    writeFile(first, "erste Anlage\r\n");
    writeFile(second, std::string("zweite\0Anlage", 13));
  }
};

// The same mail as ANSI and as wide records.
struct TestMail {
  std::string subject = "Gr\xFC\xDF" "e aus Wine";
  std::string body = "Hallo,\r\nanbei zwei Berichte.\r\n";
  std::vector<std::pair<std::string, std::string>> recips = {{"Anna M\xFCller", "anna@example.org"},
                                                             {"", "bert@example.org"}};
  std::vector<std::string> files;

  MapiMessage ansi() {
    recipA.clear();
    fileA.clear();
    for (auto& [name, address] : recips)
      recipA.push_back({0, MAPI_TO, name.empty() ? nullptr : name.data(), address.data(), 0, nullptr});
    for (auto& f : files) fileA.push_back({0, 0, ULONG(-1), f.data(), nullptr, nullptr});
    MapiMessage m{};
    m.lpszSubject = subject.data();
    m.lpszNoteText = body.data();
    m.nRecipCount = ULONG(recipA.size());
    m.lpRecips = recipA.data();
    m.nFileCount = ULONG(fileA.size());
    m.lpFiles = fileA.empty() ? nullptr : fileA.data();
    return m;
  }
  MapiMessageW wide() {
    wideTexts.clear();
    auto w = [this](const std::string& s) -> PWSTR {
      int n = MultiByteToWideChar(1252, 0, s.c_str(), -1, nullptr, 0);
      wideTexts.emplace_back(n, L'\0');
      MultiByteToWideChar(1252, 0, s.c_str(), -1, wideTexts.back().data(), n);
      return wideTexts.back().data();
    };
    wideTexts.reserve(32);
    recipW.clear();
    fileW.clear();
    for (auto& [name, address] : recips)
      recipW.push_back({0, MAPI_TO, name.empty() ? nullptr : w(name), w(address), 0, nullptr});
    for (auto& f : files) fileW.push_back({0, 0, ULONG(-1), w(f), nullptr, nullptr});
    MapiMessageW m{};
    m.lpszSubject = w(subject);
    m.lpszNoteText = w(body);
    m.nRecipCount = ULONG(recipW.size());
    m.lpRecips = recipW.data();
    m.nFileCount = ULONG(fileW.size());
    m.lpFiles = fileW.empty() ? nullptr : fileW.data();
    return m;
  }

 private:
  std::vector<MapiRecipDesc> recipA;
  std::vector<MapiFileDesc> fileA;
  std::vector<MapiRecipDescW> recipW;
  std::vector<MapiFileDescW> fileW;
  std::vector<std::wstring> wideTexts;
};

struct SendCase {
  const char* what;
  bool throughMapi32;
  bool wide;
  bool dialog;
  const char* logCall;  // the export the library saw
};

TEST(MapiSend, TwoRecipientsTwoAttachmentsOfOneNameThroughMapi32AndDirectly) {
  Installation inst;
  Sources sources(inst);
  // Wine's mapi32 reads the default mail client when it is loaded: after the installation.
  Exports mapi32 = loadExports("mapi32.dll");
  Exports direct = loadExports(inst.dllPath());
  ASSERT_TRUE(direct.complete()) << "every export found by name";
  ASSERT_NE(mapi32.sendMail, nullptr);
  ASSERT_NE(mapi32.sendMailW, nullptr);

  const SendCase cases[] = {
      {"mapi32, ANSI, send at once", true, false, false, "MAPISendMail"},
      {"mapi32, ANSI, MAPI_DIALOG", true, false, true, "MAPISendMail"},
      {"mapi32, wide, send at once", true, true, false, "MAPISendMailW"},
      {"mapi32, wide, MAPI_DIALOG", true, true, true, "MAPISendMailW"},
      {"direct, ANSI, send at once", false, false, false, "MAPISendMail"},
      {"direct, ANSI, MAPI_DIALOG", false, false, true, "MAPISendMail"},
      {"direct, wide, send at once", false, true, false, "MAPISendMailW"},
      {"direct, wide, MAPI_DIALOG", false, true, true, "MAPISendMailW"},
  };
  const std::string temp = inst.tempFolder();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMail mail;
    mail.files = {sources.first, sources.second};
    const Exports& e = c.throughMapi32 ? mapi32 : direct;
    FLAGS flags = c.dialog ? MAPI_DIALOG : 0;
    ULONG rc;
    if (c.wide) {
      MapiMessageW m = mail.wide();
      rc = e.sendMailW(0, 0, &m, flags, 0);
    } else {
      MapiMessage m = mail.ansi();
      rc = e.sendMail(0, 0, &m, flags, 0);
    }
    ASSERT_EQ(rc, 0u);
    auto start = inst.waitForStart(++n);
    ASSERT_TRUE(start) << "the main program was started";

    // "script=<path>;" with the script in the user's temporary folder, named qls....tmp
    std::smatch m;
    ASSERT_TRUE(std::regex_match(start->args, m, std::regex(R"(script=(.*\\)(qls[0-9A-Fa-f]+\.tmp);)")))
        << start->args;
    char tempPath[MAX_PATH + 1];
    GetTempPathA(sizeof tempPath, tempPath);
    EXPECT_EQ(m[1].str(), tempPath);
    const std::string scriptPath = m[1].str() + m[2].str();

    // the copies: "Bericht Januar.txt" and "0_Bericht Januar.txt", 8.3 path first
    std::regex attachLine(R"(X-NMS-Attach: ([^;]*);([^;]*);\r\n)");
    std::vector<std::string> shortPaths, longPaths;
    for (std::sregex_iterator it(start->script.begin(), start->script.end(), attachLine), end; it != end; ++it) {
      shortPaths.push_back((*it)[1]);
      longPaths.push_back((*it)[2]);
    }
    ASSERT_EQ(longPaths, (std::vector<std::string>{temp + "Bericht Januar.txt", temp + "0_Bericht Januar.txt"}));
    for (const std::string& s : shortPaths) {
      std::string name = s.substr(s.find_last_of('\\') + 1);
      EXPECT_TRUE(std::regex_match(name, std::regex(R"([^ .]{1,8}(\.[^ .]{1,3})?)"))) << s << " is an 8.3 name";
      EXPECT_EQ(s.rfind(inst.folder().substr(0, 3), 0), 0u) << s;
    }
    EXPECT_EQ(start->attachmentInfo, "1;1;1;1\r\n2;1;1;1\r\n") << "both paths named the copy when it was started";
    EXPECT_EQ(start->attachments, (std::vector<std::string>{"erste Anlage\r\n", std::string("zweite\0Anlage", 13)}));

    const std::string expected =
        std::string("X-NMS-DelScript: 1;\r\n") + "Subject: Gr\xFC\xDF" "e aus Wine\r\n" +
        (c.dialog ? "X-NMS-Open: 1;\r\nX-NMS-Send: 0;\r\n" : "X-NMS-Open: 0;\r\nX-NMS-Send: 1;\r\n") +
        "X-NMS-DelAttach: 1;\r\n" + "To: Anna M\xFCller <anna@example.org>, bert@example.org\r\n" +
        "X-NMS-Attach: " + shortPaths[0] + ";" + longPaths[0] + ";\r\n" + "X-NMS-Attach: " + shortPaths[1] + ";" +
        longPaths[1] + ";\r\n" + "\r\n" + "Hallo,\r\nanbei zwei Berichte.\r\n";
    EXPECT_EQ(start->script, expected);

    // the stand-in removed script and copies as the script asked
    EXPECT_FALSE(exists(scriptPath));
    EXPECT_EQ(filesIn(temp), std::vector<std::string>{});
    std::vector<std::string> log = inst.logMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string(c.logCall) + " executing " + inst.folder() + "quillo.exe " + scriptPath);
  }
  EXPECT_FALSE(inst.startRecorded(n + 1)) << "one start per mail";
  FreeLibrary(direct.module);
  FreeLibrary(mapi32.module);
}

TEST(MapiExports, EveryOtherExportAnswersAndLogsAsDocumented) {
  Installation inst;
  Exports e = loadExports(inst.dllPath());
  ASSERT_TRUE(e.complete());
  {
    std::vector<std::string> log = inst.logMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "DLL init \xDF" "6");
    EXPECT_EQ(log[1], "Using Quillo path: " + inst.folder());
    EXPECT_EQ(log[2], "Using Quillo Exe:  " + inst.folder() + "quillo.exe");
  }
  char id[64] = "";
  lpMapiMessage read = reinterpret_cast<lpMapiMessage>(1);
  ULONG newRecips = 7;
  lpMapiRecipDesc newRecipList = reinterpret_cast<lpMapiRecipDesc>(1);
  LHANDLE session = 0;
  MapiMessage empty{};
  MapiRecipDesc someone{0, MAPI_TO, const_cast<LPSTR>("A"), const_cast<LPSTR>("a@x.de"), 0, nullptr};
  struct Case {
    const char* what;
    std::function<ULONG()> call;
    ULONG result;
    const char* log;
  } cases[] = {
      {"MAPILogon", [&] { return e.logon(0, const_cast<LPSTR>("Privat"), const_cast<LPSTR>("pw"), 0, 0, &session); },
       0, "MAPILogon Privat"},
      {"MAPILogon without a handle pointer",
       [&] { return e.logon(0, const_cast<LPSTR>("Zweit"), nullptr, 0, 0, nullptr); }, 0, "MAPILogon Zweit"},
      {"MAPILogoff", [&] { return e.logoff(33, 0, 0, 0); }, 0, "MAPILogoff"},
      {"MAPISendDocuments",
       [&] { return e.sendDocuments(0, const_cast<LPSTR>(";"), const_cast<LPSTR>("C:\\a.txt"), nullptr, 0); }, 2,
       "MAPISendDocuments - MAPI_E_FAILURE"},
      {"MAPIFindNext", [&] { return e.findNext(33, 0, nullptr, nullptr, 0, 0, id); }, 16,
       "MAPIFindNext - MAPI_E_NO_MESSAGES"},
      {"MAPIReadMail", [&] { return e.readMail(33, 0, id, 0, 0, &read); }, 17, "MAPIReadMail - MAPI_E_INVALID_MESSAGE"},
      {"MAPISaveMail", [&] { return e.saveMail(33, 0, &empty, 0, 0, id); }, 26, "MAPISaveMail - MAPI_E_NOT_SUPPORTED"},
      {"MAPIDeleteMail", [&] { return e.deleteMail(33, 0, id, 0, 0); }, 17, "MAPIDeleteMail - MAPI_E_INVALID_MESSAGE"},
      {"MAPIFreeBuffer of nothing", [&] { return e.freeBuffer(nullptr); }, 0, "MAPIFreeBuffer - SUCCESS_SUCCESS"},
      {"MAPIAddress",
       [&] { return e.address(33, 0, nullptr, 1, nullptr, 0, nullptr, 0, 0, &newRecips, &newRecipList); }, 26,
       "MAPIAddress - MAPI_E_NOT_SUPPORTED"},
      {"MAPIDetails", [&] { return e.details(33, 0, &someone, 0, 0); }, 26, "MAPIDetails - MAPI_E_NOT_SUPPORTED"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what;
    std::vector<std::string> log = inst.logMessages();
    EXPECT_EQ(log.back(), c.log) << c.what;
  }
  EXPECT_EQ(session, 33u) << "MAPILogon's session handle";
  EXPECT_EQ(read, nullptr) << "MAPIReadMail hands out no message";
  EXPECT_EQ(newRecips, 0u);
  EXPECT_EQ(newRecipList, nullptr);
  EXPECT_EQ(inst.logMessages().size(), 3u + std::size(cases)) << "one line per call";
  FreeLibrary(e.module);
}

TEST(MapiExports, TheDebugValueSwitchesTheLog) {
  struct Case {
    const char* what;
    std::optional<std::string> text;
    std::optional<DWORD> number;
    bool logs;
  } cases[] = {
      {"missing", std::nullopt, std::nullopt, false},
      {"text 1", "1", std::nullopt, true},
      {"text True", "True", std::nullopt, true},
      {"text 0", "0", std::nullopt, false},
      {"text neither boolean nor number: off, and the library still loads", "vielleicht", std::nullopt, false},
      {"number 1", std::nullopt, 1, true},
      {"number 0", std::nullopt, 0, false},
  };
  for (const auto& c : cases) {
    Installation inst(c.text);
    if (c.number) inst.setDebugNumber(*c.number);
    Exports e = loadExports(inst.dllPath());
    ASSERT_TRUE(e.complete()) << c.what;
    EXPECT_EQ(e.logoff(0, 0, 0, 0), 0u);
    EXPECT_EQ(exists(inst.folder() + "QLMAPI.log"), c.logs) << c.what;
    if (c.logs) {
      EXPECT_EQ(inst.logMessages().back(), "MAPILogoff") << c.what;
    }
    FreeLibrary(e.module);
  }
}

// The picture: build/screenshots/qlmapi_main_program_missing.png (scripts/screenshots).
TEST(MapiSend, ScreenshotOfTheBoxWhenTheMainProgramIsMissing) {
  Installation inst;
  inst.removeMainProgram();
  Exports e = loadExports(inst.dllPath());
  ASSERT_TRUE(e.complete());
  TestMail mail;
  MapiMessage m = mail.ansi();
  auto before = scriptFiles();
  BoxAnswerer answer("Quillo MAPI Fehler", [](HWND) { win::testing::saveScreenshot("qlmapi_main_program_missing"); });
  EXPECT_EQ(e.sendMail(0, 0, &m, 0, 0), 2u);
  auto box = answer.box();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, inst.folder() + "quillo.exe konnte nicht gefunden werden!");
  EXPECT_EQ(scriptFiles(), before) << "no script left behind";
  FreeLibrary(e.module);
}

}  // namespace
}  // namespace ql::mapi::testing
