// The Outlook importer of the import wizard under Wine, against the automation server that
// stands in for Outlook (registered as "Outlook.Application") and the stand-in connection
// class: the folder tree the wizard shows, a folder's mails stored in the client's folder and
// read back, and the server's record of which members were called in which order and how many
// of its objects are still alive.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "base/ansi.h"
#include "importer/wizard/wizard_ids.h"
#include "maildriver/mailfile/mail_file_reader.h"
#include "tests/e2e/e2e_support_win.h"
#include "win/process_win.h"
#include "win/testing/window_testing_win.h"

namespace {

namespace fs = std::filesystem;
namespace wz = ql::importer::wizard;
using ql::e2e::binDir;
using ServerCall = HRESULT(WINAPI*)();

// An automation date from a civil date and time.
double automationDate(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  using namespace std::chrono;
  const auto days = sys_days(year_month_day(year(y), month(mo), day(d))) - sys_days(1899y / December / 30);
  return static_cast<double>(days.count()) + (h * 3600 + mi * 60 + s) / 86400.0;
}

struct FixtureFolder {
  int depth;
  std::string entryId;
  int type;
  std::string name;  // UTF-8
  std::vector<std::string> items;  // the item lines' fields after "item\t"
  std::string failing = {};        // the member whose reading fails
};

// Outlook's folders: mail folders with and without mails, a calendar and contacts below them.
std::vector<FixtureFolder> fixtureFolders() {
  const std::string date = std::to_string(automationDate(2003, 1, 5, 9, 7, 3));
  return {
      {0, "00A1", 0, "Persönliche Ordner", {}},
      {1, "00B2", 0, "Posteingang",
       {"43\tSenderName=Jürgen Größe\tTo=Anna Beispiel; Bob\tCC=Carla\tSubject=Grüße aus Köln\tCreationTime=" + date +
            "\tReplyRecipientNames=Dora\tEntryID=00E1\tBody=Schöne Grüße,\\nÄrger gibt es keinen.\tHTMLBody=<p>x</p>",
        "53\tSubject=Besprechung\tEntryID=00E2",
        "43\tSenderName=Kaputt\tSubject=Unlesbar\tFail=Subject\tEntryID=00E3\tBody=nie",
        "43\tSenderName=Ohne Text\tTo=Bob\tSubject=Nur HTML\tCreationTime=" + date + "\tEntryID=00E4\tHTMLBody=<b>Fett</b> süß"}},
      {2, "00B3", 0, "Ältere", {}},
      {1, "00C4", 1, "Kalender", {}},
      {1, "00C5", 2, "Kontakte", {}},
      {0, "00D6", 0, "Archiv", {}},
  };
}

std::string fixtureText(const std::vector<FixtureFolder>& folders) {
  std::string out;
  for (const auto& f : folders) {
    out += "folder\t" + std::to_string(f.depth) + "\t" + f.entryId + "\t" + std::to_string(f.type) + "\t" + f.name +
           (f.failing.empty() ? "" : "\tFail=" + f.failing) + "\r\n";
    for (const auto& i : f.items) out += "item\t" + i + "\r\n";
  }
  return out;
}

// The member calls reading the tree, in the order Outlook's folders are walked.
std::vector<std::string> treeCalls(const std::vector<FixtureFolder>& folders) {
  std::vector<std::string> calls{"Application.GetNameSpace(MAPI)", "NameSpace.Folders"};
  auto walk = [&](auto& self, std::size_t first, int depth) -> void {
    calls.push_back("Folders.Count");
    int n = 0;
    for (std::size_t i = first; i < folders.size() && folders[i].depth >= depth; ++i) {
      if (folders[i].depth != depth) continue;
      calls.push_back("Folders.Item(" + std::to_string(++n) + ")");
      for (const char* m : {"Folder.EntryID", "Folder.DefaultItemType", "Folder.Name", "Folder.Folders"}) calls.push_back(m);
      self(self, i + 1, depth + 1);
    }
  };
  walk(walk, 0, 0);
  return calls;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return out;
}

std::string itemText(HWND w, int id) {
  char buffer[2048] = "";
  GetDlgItemTextA(w, id, buffer, sizeof buffer);
  return buffer;
}

// A tree node's label and image, read from the wizard's process.
std::pair<std::string, int> nodeOf(HWND tree, HTREEITEM node) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return {};
  constexpr SIZE_T kText = 256;
  auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(TVITEMA) + kText, MEM_COMMIT, PAGE_READWRITE));
  std::pair<std::string, int> out{"", -1};
  if (remote) {
    TVITEMA item{};
    item.mask = TVIF_TEXT | TVIF_IMAGE;
    item.hItem = node;
    item.pszText = remote + sizeof(TVITEMA);
    item.cchTextMax = kText;
    WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
    if (SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote))) {
      char buffer[kText] = "";
      ReadProcessMemory(process, remote + sizeof(TVITEMA), buffer, kText - 1, nullptr);
      ReadProcessMemory(process, remote, &item, sizeof item, nullptr);
      out = {buffer, item.iImage};
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return out;
}

struct Node {
  HTREEITEM handle;
  std::string text;
  int image, depth;
};

std::vector<Node> treeNodes(HWND tree) {
  std::vector<Node> out;
  auto walk = [&](auto& self, HTREEITEM node, int depth) -> void {
    for (; node; node = TreeView_GetNextSibling(tree, node)) {
      const auto [text, image] = nodeOf(tree, node);
      out.push_back({node, text, image, depth});
      self(self, TreeView_GetChild(tree, node), depth + 1);
    }
  };
  walk(walk, TreeView_GetRoot(tree), 0);
  return out;
}

void pickNode(HWND w, int id, const std::string& ansiText) {
  HWND tree = GetDlgItem(w, id);
  for (const auto& n : treeNodes(tree))
    if (n.text == ansiText) {
      SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(n.handle));
      return;
    }
  ADD_FAILURE() << "no node " << ansiText;
}

void click(HWND w, int id) {
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(w, id))) << "button " << id << " disabled";
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
}

void postClick(HWND w, int id) {
  PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
}

class OutlookImportE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dll : {"quilloconnect.dll", "outlookstandin.dll"}) {
      HMODULE m = LoadLibraryA((binDir() + dll).c_str());
      ASSERT_NE(m, nullptr) << dll;
      libraries_.push_back(m);
      auto reg = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(m, "DllRegisterServer")));
      ASSERT_TRUE(reg) << dll;
      ASSERT_EQ(reg(), S_OK) << dll;
    }
    SetEnvironmentVariableA("QL_CONNECT_STORE", store.path().c_str());
    ASSERT_TRUE(ql::e2e::writeFile(fixture(), fixtureText(fixtureFolders())));
    SetEnvironmentVariableA("QL_OUTLOOK_FIXTURE", fixture().c_str());
    ql::win::testing::drawCaptionsOf("qlimport.exe");
  }
  void TearDown() override {
    if (process_) {
      if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 9);
      CloseHandle(process_);
    }
    // Outlook is not installed for the other tests
    for (HMODULE m : libraries_) {
      auto unreg = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(m, "DllUnregisterServer")));
      if (unreg) unreg();
      FreeLibrary(m);
    }
    SetEnvironmentVariableA("QL_CONNECT_STORE", nullptr);
    SetEnvironmentVariableA("QL_OUTLOOK_FIXTURE", nullptr);
  }

  std::string fixture() const { return source.file("outlook.txt"); }
  std::vector<std::string> calls() const { return lines(ql::e2e::readFile(fixture() + ".log")); }
  std::string live() const { return ql::e2e::readFile(fixture() + ".live"); }

  // Chooses "MS Outlook" on the mailer page and accepts the attachment note.
  void chooseOutlook(HWND w) {
    click(w, wz::kNext);
    HWND mailers = GetDlgItem(w, wz::kMailerList);
    const LRESULT at = SendMessageA(mailers, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("MS Outlook"));
    ASSERT_NE(at, LB_ERR);
    SendMessageA(mailers, LB_SETCURSEL, at, 0);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(wz::kMailerList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(mailers));
    postClick(w, wz::kNext);
    const auto note = ql::e2e::answerMessageBox(GetProcessId(process_), IDOK);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text.find("Beim Importieren von Outlook-Mails werden evtl. vorhandene Anlagen nicht"), 0u) << note->text;
  }

  HWND startWizard() {
    process_ = ql::win::startProgram(binDir() + "qlimport.exe", "", SW_SHOWNORMAL);
    if (!process_) return nullptr;
    return ql::e2e::findWindowOf(GetProcessId(process_), ql::utf8ToAnsi(wz::kCaption));
  }

  ql::e2e::TempDir store, source;
  std::vector<HMODULE> libraries_;
  HANDLE process_ = nullptr;
};

TEST_F(OutlookImportE2E, ScreenshotOfTheFolderTreeAndImportOfAFolder) {
  HWND w = startWizard();
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseOutlook(w));
  HWND tree = GetDlgItem(w, wz::kOutlookTree);
  for (int i = 0; i < 400 && !IsWindowVisible(tree); ++i) Sleep(25);
  ASSERT_TRUE(IsWindowVisible(tree));

  // the tree as Outlook holds it; folders of mail items carry image 5
  struct Expected {
    const char* text;
    int image, depth;
  };
  const Expected expected[] = {{"Persönliche Ordner", 5, 0}, {"Posteingang", 5, 1}, {"Ältere", 5, 2},
                               {"Kalender", 0, 1},           {"Kontakte", 0, 1},    {"Archiv", 5, 0}};
  const auto nodes = treeNodes(tree);
  ASSERT_EQ(nodes.size(), std::size(expected));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].text, ql::utf8ToAnsi(expected[i].text)) << i;
    EXPECT_EQ(nodes[i].image, expected[i].image) << expected[i].text;
    EXPECT_EQ(nodes[i].depth, expected[i].depth) << expected[i].text;
  }
  EXPECT_EQ(calls(), treeCalls(fixtureFolders()));
  EXPECT_EQ(live(), "0");  // the application and every folder released after the tree is built

  // "Weiter" goes with a chosen node (the tree may choose its first node when it takes the focus)
  EXPECT_EQ(IsWindowEnabled(GetDlgItem(w, wz::kNext)) != FALSE, TreeView_GetSelection(tree) != nullptr);
  // a folder without mails can be chosen but shows no path
  pickNode(w, wz::kOutlookTree, "Kalender");
  EXPECT_EQ(itemText(w, wz::kOutlookPath), "");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, wz::kNext)));
  pickNode(w, wz::kOutlookTree, "Posteingang");
  EXPECT_EQ(itemText(w, wz::kOutlookPath), "Posteingang");
  ql::win::testing::saveScreenshot("import_wizard_outlook");

  const std::size_t treeCallCount = calls().size();
  click(w, wz::kNext);  // QuilloDirection
  click(w, wz::kNext);  // QuilloFolder
  pickNode(w, wz::kClientTree, "Archiv");
  click(w, wz::kNext);  // Fertig stellen
  for (int i = 0; i < 600 && !IsWindowEnabled(GetDlgItem(w, wz::kQuit)); ++i) Sleep(50);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(w, wz::kQuit)));
  EXPECT_EQ(itemText(w, wz::kMailerName), "MS Outlook");
  ql::win::testing::saveScreenshot("import_wizard_outlook_finishing");

  // two mails stored; the meeting request skipped, the unreadable mail counted, not stored
  const std::vector<std::string> all = calls();
  const std::vector<std::string> importCalls(all.begin() + static_cast<std::ptrdiff_t>(treeCallCount), all.end());
  const std::vector<std::string> mailReads = {"Item.Class", "Item.SenderName", "Item.To", "Item.CC", "Item.BCC",
                                              "Item.Subject", "Item.CreationTime", "Item.ReplyRecipientNames",
                                              "Item.EntryID", "Item.Body"};
  std::vector<std::string> expectedCalls = {"Application.GetNameSpace(MAPI)", "NameSpace.GetFolderFromID(00B2)",
                                            "Folder.Items", "Items.Count", "Folder.Items(1)"};
  expectedCalls.insert(expectedCalls.end(), mailReads.begin(), mailReads.end());
  expectedCalls.insert(expectedCalls.end(), {"Folder.Items(2)", "Item.Class", "Folder.Items(3)"});
  expectedCalls.insert(expectedCalls.end(), mailReads.begin(), mailReads.begin() + 6);  // up to the failing Subject
  expectedCalls.push_back("Folder.Items(4)");
  expectedCalls.insert(expectedCalls.end(), mailReads.begin(), mailReads.end());
  expectedCalls.push_back("Item.HTMLBody");  // the plain body is empty
  EXPECT_EQ(importCalls, expectedCalls);
  EXPECT_EQ(live(), "0");

  const std::string connectCalls = ql::e2e::readFile(store.file("calls.log"));
  EXPECT_EQ(connectCalls.rfind("BeginImport 1\r\nImportFile 0 ", 0), 0u) << connectCalls;
  EXPECT_EQ(connectCalls.substr(connectCalls.size() - 11), "EndImport\r\n") << connectCalls;
  std::vector<std::pair<std::string, std::string>> stored;  // header block, body
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(store.path()) / "F1", ec)) {
    if (e.path().extension() != ".new") continue;
    std::string error;
    const auto mail = ql::mail::readStoredMail(e.path().string(), error);
    ASSERT_TRUE(mail) << e.path() << ": " << error;
    stored.emplace_back(mail->headerBlock, mail->body);
  }
  ASSERT_EQ(stored.size(), 2u);
  // the mail with umlauts first, the one with only an HTML text second
  auto htmlOnly = [](const std::pair<std::string, std::string>& m) { return m.first.find("Subject: Nur HTML") != std::string::npos; };
  std::sort(stored.begin(), stored.end(), [&](const auto& a, const auto& b) { return htmlOnly(a) < htmlOnly(b); });
  const std::string umlautHeaders[] = {
      "From: Jürgen Größe\r\n", "To: Anna Beispiel; Bob\r\n", "CC: Carla\r\n", "Subject: Grüße aus Köln\r\n",
      "Date: Sun, 05 Jan 2003 09:07:03\r\n", "Reply-To: Dora\r\n", "Message-ID: 00E1\r\n"};
  for (const auto& h : umlautHeaders) EXPECT_NE(stored[0].first.find(ql::utf8ToAnsi(h)), std::string::npos) << h << stored[0].first;
  EXPECT_EQ(stored[0].first.find("BCC:"), std::string::npos) << stored[0].first;
  EXPECT_NE(stored[0].second.find(ql::utf8ToAnsi("Schöne Grüße,\r\nÄrger gibt es keinen.")), std::string::npos)
      << stored[0].second;
  EXPECT_EQ(stored[0].second.find("<p>"), std::string::npos) << stored[0].second;
  for (const char* h : {"From: Ohne Text\r\n", "To: Bob\r\n", "Subject: Nur HTML\r\n", "Message-ID: 00E4\r\n"})
    EXPECT_NE(stored[1].first.find(h), std::string::npos) << h << stored[1].first;
  for (const char* absent : {"CC:", "Reply-To:"}) EXPECT_EQ(stored[1].first.find(absent), std::string::npos) << stored[1].first;
  EXPECT_NE(stored[1].second.find(ql::utf8ToAnsi("<b>Fett</b> süß")), std::string::npos) << stored[1].second;

  click(w, wz::kQuit);
  EXPECT_EQ(WaitForSingleObject(process_, 10000), WAIT_OBJECT_0);
}

TEST_F(OutlookImportE2E, AFolderThatCannotBeReadShowsNoOutlookAndReleasesEverything) {
  auto folders = fixtureFolders();
  folders[2].failing = "Name";  // "Ältere", below "Posteingang"
  ASSERT_TRUE(ql::e2e::writeFile(fixture(), fixtureText(folders)));
  HWND w = startWizard();
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseOutlook(w));
  auto box = ql::e2e::answerMessageBox(GetProcessId(process_), IDOK);
  // the note may still be closing when the next box is looked for
  for (int i = 0; i < 20 && box && box->text.rfind("Beim Importieren", 0) == 0; ++i)
    box = ql::e2e::answerMessageBox(GetProcessId(process_), IDOK);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Konnte kein Outlook finden!");
  for (int i = 0; i < 200 && !IsWindowEnabled(w); ++i) Sleep(25);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, wz::kMailerList)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, wz::kOutlookTree)));
  const auto made = calls();
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back(), "Folder.Name");
  EXPECT_EQ(std::count(made.begin(), made.end(), "Folders.Item(1)"), 3);  // down to "Ältere"
  EXPECT_EQ(live(), "0");
  click(w, wz::kCancel);
  EXPECT_EQ(WaitForSingleObject(process_, 10000), WAIT_OBJECT_0);
}

TEST_F(OutlookImportE2E, ScriptedImportOfAnUnknownAnEmptyAndAnUnreachableFolder) {
  struct Case {
    const char* name;
    bool outlookThere;
    const char* folder;
    std::vector<std::string> outlookCalls;
    const char* connectCalls;
  };
  const Case cases[] = {
      {"an entry ID Outlook does not know", true, "FFFF",
       {"Application.GetNameSpace(MAPI)", "NameSpace.GetFolderFromID(FFFF)"}, "BeginImport 1\r\nEndImport\r\n"},
      {"no Outlook to reach", false, "00B2", {}, ""},
      {"a folder without mails", true, "00A1",
       {"Application.GetNameSpace(MAPI)", "NameSpace.GetFolderFromID(00A1)", "Folder.Items", "Items.Count"},
       "BeginImport 1\r\nEndImport\r\n"},
  };
  for (const auto& c : cases) {
    DeleteFileA((fixture() + ".log").c_str());
    DeleteFileA(store.file("calls.log").c_str());
    SetEnvironmentVariableA("QL_OUTLOOK_FIXTURE", c.outlookThere ? fixture().c_str() : source.file("fehlt.txt").c_str());
    const std::string log = source.file("log.txt");
    HANDLE p = ql::win::startProgram(binDir() + "qlimport.exe",
                                     std::string("/mailer=6 /source=\"") + c.folder + "\" /folder=1 /log=\"" + log + "\"");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(WaitForSingleObject(p, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    const std::string report = ql::e2e::readFile(log);
    const bool empty = std::string(c.folder) == "00A1";
    EXPECT_EQ(code, empty ? 0u : 1u) << c.name << "\n" << report;
    EXPECT_EQ(report.find("Konnte keine OLE-Verbindung zu Outlook herstellen!") != std::string::npos, !empty)
        << c.name << "\n" << report;
    EXPECT_EQ(c.outlookThere ? calls() : std::vector<std::string>{}, c.outlookCalls) << c.name;
    if (c.outlookThere) {
      EXPECT_EQ(live(), "0") << c.name;
    }
    EXPECT_EQ(ql::e2e::readFile(store.file("calls.log")), c.connectCalls) << c.name;
  }
}

}  // namespace
