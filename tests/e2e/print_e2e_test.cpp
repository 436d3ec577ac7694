// qlprnt32 as the main program starts it after the user chose "Drucken": job files in the user's
// print folder, a profile, and a real printer (a CUPS printer writing PDF, seen through Wine's
// spooler). The PDFs are read back with pdftotext, run as the Unix program it is.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ansi.h"
#include "print/print_profile.h"
#include "print/prnt_start_contract.h"
#include "print/tests/job_files.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/standin_main_win.h"
#include "win/message_window_win.h"

namespace {

namespace fs = std::filesystem;
using ql::e2e::readFile;
using ql::e2e::writeFile;
using ql::print::testing::Job;

// A Unix path as Wine's programs see it.
std::string windowsPath(std::string unix) {
  for (char& c : unix)
    if (c == '/') c = '\\';
  return "Z:" + unix;
}

// Starts a Unix shell command (Wine starts ELF programs, but gives no handle to wait on).
bool startUnix(const std::string& shellCommand) {
  // Wine splits the command line by the Windows rules: the script is one double-quoted argument
  std::string cmd = "/bin/sh -c \"" + shellCommand + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA("Z:\\bin\\sh", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  return true;
}

// A Windows path as Unix programs see it (Wine's own mapping).
std::string unixPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  static auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  std::wstring wide(path.begin(), path.end());
  char* unix = toUnix(wide.c_str());
  if (!unix) return {};
  std::string out(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

// The PDF's text as pdftotext -layout writes it (UTF-8, pages apart by form feeds).
std::string pdfText(const std::string& pdf, const std::string& workDir) {
  // written under another name and renamed when complete, so that its arrival says it is done
  static int count = 0;
  std::string out = workDir + "pdf" + std::to_string(++count) + ".txt";
  std::string part = unixPath(out) + ".part";
  if (!startUnix("pdftotext -layout '" + unixPath(pdf) + "' '" + part + "'; mv '" + part + "' '" + unixPath(out) + "'"))
    return {};
  if (!ql::win::pumpUntil([&] { return GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000)) return {};
  return readFile(out);
}

// The PDF's fonts as pdffonts lists them, without the subset tag ("ABCDEF+"): one name a line.
std::vector<std::string> pdfFonts(const std::string& pdf, const std::string& workDir) {
  static int count = 0;
  std::string out = workDir + "fonts" + std::to_string(++count) + ".txt";
  std::string part = unixPath(out) + ".part";
  if (!startUnix("pdffonts '" + unixPath(pdf) + "' > '" + part + "'; mv '" + part + "' '" + unixPath(out) + "'")) return {};
  if (!ql::win::pumpUntil([&] { return GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000)) return {};
  std::vector<std::string> names;
  std::string listing = readFile(out);
  std::size_t at = 0;
  for (int line = 0; at < listing.size(); ++line) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string name = listing.substr(at, listing.find(' ', at) - at);
    at = end + 1;
    if (line < 2 || name.empty()) continue;  // the heading and its rule
    if (auto plus = name.find('+'); plus == 6) name = name.substr(plus + 1);
    names.push_back(name);
  }
  return names;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

ql::mail::AttachmentLines attachment(const std::string& file, const std::string& shortName,
                                     const std::string& requested, const std::string& description) {
  ql::mail::AttachmentLines a;
  a.fileName = file, a.shortName = shortName, a.requestedName = requested, a.description = description;
  return a;
}

std::string utf8(const std::string& ansi) { return ql::ansiToUtf8(ansi); }

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PrintE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    printer = ql::e2e::env("QL_PDF_PRINTER");
    if (printer.empty() || ql::e2e::env("QL_PDF_DIR").empty())
      GTEST_SKIP() << "no PDF printer (QL_PDF_PRINTER, QL_PDF_DIR)";
    pdfDir = windowsPath(ql::e2e::env("QL_PDF_DIR")) + "\\";
    progDir = tmp.file("Prog\\");
    userDir = tmp.file("User\\");
    printDir = ql::print::printDirOf(userDir);
    for (const auto& d : {progDir, progDir + "TEMP\\", userDir, printDir}) CreateDirectoryA(d.c_str(), nullptr);
    // a token of this run, in every headline and footer: the PDFs of this run are those holding it
    token = "T" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(GetTickCount());
    before = pdfsNow();
  }

  std::set<std::string> pdfsNow() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(pdfDir))
      if (e.path().extension() == ".pdf") names.insert(e.path().filename().string());
    return names;
  }

  void writeProfile(const std::string& name, const ql::print::PrintProfile& p) {
    ASSERT_TRUE(writeFile(printDir + name + ".PRF", ql::print::profileText(p)));
  }

  ql::print::PrintProfile testProfile() const {
    ql::print::PrintProfile p;
    p.printer = printer;
    p.top = 3, p.bottom = 2, p.left = 2.5f, p.right = 3;
    p.headlineCaption = "Kopf <$Name>: <$Subject> " + token;
    p.footerCaption = "Seite <$Page> " + token;
    p.copy = 2;
    p.alwaysAsText = false;  // HTML through the walk
    p.font.size = 10;
    return p;
  }

  // Starts qlprnt32 as the main program does, for profile `profile`.
  HANDLE start(const std::string& profile) {
    std::string params = progDir + ";" + userDir + ";quillo.ini;" + profile;
    std::string hwnd = std::to_string(reinterpret_cast<std::uintptr_t>(host.hwnd()));
    process = host.startModule(ql::e2e::binDir() + "qlprnt32.exe", "QLPRINT;" + hwnd + ";" + hwnd + ";", params,
                               tmp.path(), nullptr, "");
    if (process) pid = GetProcessId(process);
    return process;
  }

  // The message boxes shown until the module ends, each answered with OK.
  // `whileShown` runs while a box is up, before it is answered.
  std::vector<std::string> messagesUntilEnd(const std::function<void()>& whileShown = {}) {
    std::vector<std::string> texts;
    while (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
      ql::win::pumpUntil([&] { return boxOpen() || WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 1000);
      if (whileShown && boxOpen()) whileShown();
      auto box = ql::e2e::answerMessageBox(pid, IDOK, 1000);
      if (!box) continue;
      EXPECT_EQ(box->title, "  Druck-Manager");
      texts.push_back(box->text);
      ql::win::pumpUntil([&] { return !boxOpen(); }, 15000);
    }
    return texts;
  }

  bool boxOpen() const {
    struct Look {
      DWORD pid;
      bool found = false;
    } look{pid};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* l = reinterpret_cast<Look*>(p);
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          char cls[32] = {};
          GetClassNameA(w, cls, sizeof cls);
          if (owner == l->pid && IsWindowVisible(w) && std::string(cls) == "#32770") l->found = true;
          return !l->found;
        },
        reinterpret_cast<LPARAM>(&look));
    return look.found;
  }

  // Waits until the printer's queue holds no job (PDFs arrive only after their job left it);
  // false when it stayed busy for two minutes.
  bool spoolerIdle() {
    static int count = 0;
    for (int round = 0; round < 240; ++round) {
      std::string out = tmp.path() + "lpstat" + std::to_string(++count) + ".txt";
      std::string part = unixPath(out) + ".part";
      if (!startUnix("lpstat -o '" + printer + "' > '" + part + "' 2>/dev/null; mv '" + part + "' '" + unixPath(out) + "'"))
        return false;
      if (!ql::win::pumpUntil([&] { return GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000)) return false;
      if (readFile(out).find_first_not_of(" \r\n") == std::string::npos) return true;
      ql::win::pumpUntil([] { return false; }, 500);
    }
    return false;
  }

  // The new PDFs of this run (file name -> text), once `count` have come (or a minute passed).
  std::map<std::string, std::string> pdfsOfThisRun(std::size_t count) {
    std::map<std::string, std::string> found;
    std::set<std::string> seen;
    ql::win::pumpUntil(
        [&] {
          for (const auto& name : pdfsNow()) {
            if (before.count(name) || seen.count(name)) continue;
            std::string text = pdfText(pdfDir + name, tmp.path());
            if (text.empty()) continue;  // still being written
            seen.insert(name);
            if (text.find(token) != std::string::npos) found[name] = text;
          }
          return found.size() >= count;
        },
        30000);
    return found;
  }

  ql::e2e::TempDir tmp;
  ql::standin::StandinMain host;
  std::string printer, pdfDir, progDir, userDir, printDir, token;
  std::set<std::string> before;
  HANDLE process = nullptr;
  DWORD pid = 0;
};

TEST_F(PrintE2E, ThreeJobsTwoCopiesEachAsPdfDocuments) {
  // 1: plain text with umlauts and a line far wider than the page
  Job plain;
  plain.header = "From: J\xfcrgen M\xfcller <jm@example.de>\r\nTo: anna@example.de\r\nSubject: Gr\xfc\xdf" "e aus K\xf6ln\r\n"
                 "Date: Fri, 4 Jul 2003 10:15:00 +0200\r\nX-Mailer: Quillo\r\n";
  std::string longLine;
  for (int i = 1; i <= 40; ++i) longLine += "wort" + std::to_string(100 + i) + " ";
  plain.body = "\xc4pfel, \xd6l und \xdc" "bermut: sch\xf6ne Gr\xfc\xdf" "e!\r\n" + longLine + "\r\nEnde.\r\n";
  // 2: an HTML mail
  Job html;
  html.header = "From: Anna Berg <anna@berg.de>\r\nTo: max@example.de\r\nSubject: Rundbrief\r\n"
                "Date: Sat, 5 Jul 2003 09:00:00 +0200\r\n";
  html.bodyKind = 4;
  html.body = "<p>Liebe Leser,</p><p>heute <b>fett</b> &amp; <i>schr\xe4g</i>.</p><ol><li>Erstens</li><li>Zweitens</li></ol>"
              "<a href=\"http://x\">verborgen</a><p>Gru&szlig; &copy; Anna</p>";
  // 3: three attachments and a body of 200 lines
  Job big;
  big.header = "From: Max Kurz <max@kurz.de>\r\nTo: anna@berg.de\r\nSubject: Anlagen\r\n"
               "Date: Sun, 6 Jul 2003 12:00:00 +0200\r\n";
  big.body.clear();
  for (int i = 1; i <= 200; ++i) big.body += "Zeile " + std::to_string(i) + " des langen Textes\r\n";
  big.attachments = {attachment("C:\\Mail\\bild.jpg", "BILD.JPG", "Urlaub.jpg", ""),
                     attachment("C:\\Mail\\brief.doc", "BRIEF.DOC", "", "Der Brief"),
                     attachment("C:\\Mail\\daten.csv", "DATEN.CSV", "", "")};
  ASSERT_EQ(ql::print::testing::writeJob(printDir + "job1.PPF", plain), "");
  ASSERT_EQ(ql::print::testing::writeJob(printDir + "job2.PPF", html), "");
  ASSERT_EQ(ql::print::testing::writeJob(printDir + "job3.PPF", big), "");
  writeProfile("Test", testProfile());

  ASSERT_TRUE(start("test"));  // the profile's name in another case
  EXPECT_EQ(messagesUntilEnd(), std::vector<std::string>{});
  int rc = host.waitFor(process, 60000);
  EXPECT_EQ(rc, 0);
  auto pdfs = pdfsOfThisRun(6);
  ASSERT_EQ(pdfs.size(), 6u);

  // each mail as two documents, told apart by their subjects
  struct Mail {
    std::string subject;
    std::vector<std::string> inOrder;  // parts that follow each other in the text
  };
  const std::vector<Mail> mails = {
      {utf8("Gr\xfc\xdf" "e aus K\xf6ln"),
       {utf8("Kopf J\xfcrgen M\xfcller: Gr\xfc\xdf" "e aus K\xf6ln ") + token, utf8("From: J\xfcrgen"),
        "To: anna@example.de", utf8("\xc4pfel, \xd6l und \xdc" "bermut"), "wort101", "wort140", "Ende.",
        "Seite 1 " + token}},
      {"Rundbrief",
       {"Kopf Anna Berg: Rundbrief " + token, "From: Anna Berg", "Liebe Leser,", "heute fett & " + utf8("schr\xe4g"),
        "1.", "Erstens", "2.", "Zweitens", utf8("\xa9 Anna"), "Seite 1 " + token}},
      {"Anlagen",
       {"Kopf Max Kurz: Anlagen " + token, "From: Max Kurz", "Zeile 1 des", "Seite 1 " + token, "Zeile 200 des",
        "Diese Mail enthielt folgende Anlagen:", "C:\\Mail\\bild.jpg (Originalname: Urlaub.jpg)",
        "C:\\Mail\\brief.doc", "Der Brief", "C:\\Mail\\daten.csv"}},
  };
  std::map<std::string, int> copiesOf;
  for (const auto& [name, text] : pdfs) {
    const Mail* mail = nullptr;
    for (const auto& m : mails)
      if (text.find("Kopf") != std::string::npos && text.find(": " + m.subject + " " + token) != std::string::npos) mail = &m;
    ASSERT_TRUE(mail) << name << "\n" << text;
    ++copiesOf[mail->subject];
    std::size_t at = 0;
    for (const auto& part : mail->inOrder) {
      auto next = text.find(part, at);
      EXPECT_NE(next, std::string::npos) << "'" << part << "' after offset " << at << " in " << name << "\n" << text;
      if (next != std::string::npos) at = next + part.size();
    }
    // the X-Mailer line is not among the short header fields; the link is dropped with its text
    EXPECT_EQ(text.find("X-Mailer"), std::string::npos) << name;
    EXPECT_EQ(text.find("verborgen"), std::string::npos) << name;
    EXPECT_EQ(text.find("<b>"), std::string::npos) << name;
  }
  for (const auto& m : mails) EXPECT_EQ(copiesOf[m.subject], 2) << m.subject;

  // every page has the headline at its top and its number in the footer at its foot
  for (const auto& [name, text] : pdfs) {
    std::vector<std::string> pages;
    for (std::size_t at = 0, ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1)
      pages.push_back(text.substr(at, ff - at));
    ASSERT_FALSE(pages.empty()) << name;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::string footer = "Seite " + std::to_string(p + 1) + " " + token;
      auto head = pages[p].find("Kopf "), foot = pages[p].find(footer);
      ASSERT_NE(head, std::string::npos) << name << " page " << p + 1;
      ASSERT_NE(foot, std::string::npos) << name << " page " << p + 1;
      EXPECT_EQ(pages[p].find_first_not_of(" \r\n"), head) << name << " page " << p + 1;
      EXPECT_EQ(pages[p].find_last_not_of(" \r\n") + 1, foot + footer.size()) << name << " page " << p + 1;
    }
  }

  // the long line is wrapped: all its words are there, over more than one line of the page
  for (const auto& [name, text] : pdfs) {
    if (text.find("wort101") == std::string::npos) continue;
    for (int i = 101; i <= 140; ++i) EXPECT_EQ(countOf(text, "wort" + std::to_string(i)), 1u) << i;
    auto lineOf = [&](const std::string& w) { return std::count(text.begin(), text.begin() + text.find(w), '\n'); };
    EXPECT_GT(lineOf("wort140"), lineOf("wort101"));
  }
  // the long body breaks onto a second page (form feed), no line cut at the break
  for (const auto& [name, text] : pdfs) {
    if (text.find("Zeile 200") == std::string::npos) continue;
    EXPECT_GE(countOf(text, "\f"), 2u) << name;
    for (int i = 1; i <= 200; ++i)
      EXPECT_EQ(countOf(text, "Zeile " + std::to_string(i) + " des langen Textes"), 1u) << i;
  }
  // the spooler's names, "Mail i von 3 (Kopie j)", as the printer names its files
  std::set<std::string> names;
  for (const auto& [name, text] : pdfs) names.insert(name.substr(0, 22));
  EXPECT_EQ(names, (std::set<std::string>{"Mail_1_von_3__Kopie_1_", "Mail_1_von_3__Kopie_2_", "Mail_2_von_3__Kopie_1_",
                                          "Mail_2_von_3__Kopie_2_", "Mail_3_von_3__Kopie_1_", "Mail_3_von_3__Kopie_2_"}));
  for (const char* job : {"job1.PPF", "job2.PPF", "job3.PPF"}) EXPECT_FALSE(fs::exists(printDir + job)) << job;
  EXPECT_FALSE(fs::exists(printDir + "SUCCESS.FLG"));
  EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
}

TEST_F(PrintE2E, HtmlStylesPrintInTheirFaces) {
  Job html;
  html.header = "From: Anna Berg <anna@berg.de>\r\nTo: max@example.de\r\nSubject: Stile\r\n"
                "Date: Sat, 5 Jul 2003 09:00:00 +0200\r\n";
  html.bodyKind = 4;
  html.body = "<p>Treffen am <b>14. M\xe4rz</b> um <i>zehn Uhr</i>, <u>bitte</u> p\xfcnktlich.</p>"
              "<p>Wasser ist H<sub>2</sub>O, die Fl\xe4" "che 5 m<sup>2</sup>.</p>";
  ASSERT_EQ(ql::print::testing::writeJob(printDir + "stile.PPF", html), "");
  auto profile = testProfile();
  profile.copy = 1;
  writeProfile("Standard", profile);
  ASSERT_TRUE(start(""));
  EXPECT_EQ(messagesUntilEnd(), std::vector<std::string>{});
  EXPECT_EQ(host.waitFor(process, 30000), 0);
  auto pdfs = pdfsOfThisRun(1);
  ASSERT_EQ(pdfs.size(), 1u);
  const auto& [name, text] = *pdfs.begin();
  // the blank before the bold run is printed, and every styled word in its place
  std::size_t at = 0;
  for (const std::string& part : {utf8("Treffen am 14. M\xe4rz um zehn Uhr, bitte p\xfcnktlich."), std::string("Wasser ist H"),
                                  std::string("che 5 m")}) {
    auto next = text.find(part, at);
    EXPECT_NE(next, std::string::npos) << "'" << part << "' in\n" << text;
    if (next != std::string::npos) at = next + part.size();
  }
  EXPECT_EQ(text.find("am14"), std::string::npos) << text;

  // the body font, its bold and its italic face
  auto fonts = pdfFonts(pdfDir + name, tmp.path());
  std::string regular;
  for (const auto& f : fonts)
    if (lower(f).find("bold") == std::string::npos && lower(f).find("italic") == std::string::npos &&
        lower(f).find("oblique") == std::string::npos)
      regular = f;
  ASSERT_FALSE(regular.empty()) << ::testing::PrintToString(fonts);
  std::string family = lower(regular.substr(0, regular.find_first_of("-,")));
  bool bold = false, italic = false;
  for (const auto& f : fonts) {
    std::string l = lower(f);
    if (l.rfind(family, 0) != 0) continue;
    bold = bold || l.find("bold") != std::string::npos;
    italic = italic || l.find("italic") != std::string::npos || l.find("oblique") != std::string::npos;
  }
  EXPECT_TRUE(bold) << ::testing::PrintToString(fonts);
  EXPECT_TRUE(italic) << ::testing::PrintToString(fonts);
}

TEST_F(PrintE2E, APrinterThatDoesNotExistIsSaidAndNothingPrints) {
  ASSERT_EQ(ql::print::testing::writeJob(printDir + "job1.PPF", Job{}), "");
  auto profile = testProfile();
  profile.printer = "Kein Drucker " + token;
  writeProfile("Standard", profile);
  ASSERT_TRUE(start(""));
  auto texts = messagesUntilEnd();
  ASSERT_EQ(texts.size(), 1u);
  const std::string expected = ql::ansiToUtf8("Fehler beim Einrichten des Druckers.\r\n(Kein Drucker ") + token + ", ";
  EXPECT_EQ(ql::ansiToUtf8(texts[0]).substr(0, expected.size()), expected) << texts[0];
  EXPECT_EQ(host.waitFor(process, 30000), 1);
  // the run ended: its jobs are discarded as after any run, the marker is gone, the main window usable
  EXPECT_FALSE(fs::exists(printDir + "job1.PPF"));
  EXPECT_FALSE(fs::exists(printDir + "SUCCESS.FLG"));
  EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
  ASSERT_TRUE(spoolerIdle());
  EXPECT_TRUE(pdfsOfThisRun(0).empty());
}

TEST_F(PrintE2E, ABrokenJobIsReportedAndLeftAJobThatVanishesIsPassedOver) {
  // listed in this order: the broken one first, so that the third goes while its message is up
  const std::string broken = printDir + "a_kaputt.PPF", good = printDir + "b_gut.PPF", gone = printDir + "c_weg.PPF";
  Job ok;
  ok.header = "From: Anna Berg <anna@berg.de>\r\nSubject: Heil\r\nDate: Fri, 4 Jul 2003 10:15:00 +0200\r\n";
  ASSERT_EQ(ql::print::testing::writeJob(good, ok), "");
  ASSERT_EQ(ql::print::testing::writeJob(gone, ok), "");
  // a stored mail cut short: its header's sizes reach beyond the file
  ASSERT_TRUE(writeFile(broken, readFile(good).substr(0, 300)));
  auto profile = testProfile();
  profile.copy = 0;  // below 1 prints once
  writeProfile("Standard", profile);

  ASSERT_TRUE(start("Standard"));
  auto texts = messagesUntilEnd([&] { DeleteFileA(gone.c_str()); });
  ASSERT_EQ(texts.size(), 1u);
  const std::string expected = "Fehler beim \xdc" "bertragen der Mail.\r\n(" + broken + ", ";
  EXPECT_EQ(texts[0].substr(0, expected.size()), expected) << texts[0];
  EXPECT_EQ(host.waitFor(process, 30000), 0);
  auto pdfs = pdfsOfThisRun(1);
  ASSERT_EQ(pdfs.size(), 1u);
  // its number counts the listing the vanished job was in
  EXPECT_EQ(pdfs.begin()->first.substr(0, 13), "Mail_2_von_3_");
  EXPECT_NE(pdfs.begin()->second.find("Kopf Anna Berg: Heil " + token), std::string::npos);
  EXPECT_TRUE(fs::exists(broken));
  EXPECT_FALSE(fs::exists(good));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(printDir + "SUCCESS.FLG"));
}

TEST_F(PrintE2E, HtmlPrintedAsTextGoesThroughTheViewerProgramOrPrintsItsSource) {
  struct Case {
    const char* what;
    bool viewerThere;
  };
  const Case cases[] = {{"no viewer program", false}, {"a viewer that writes nothing", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string viewer = progDir + "ql4html.exe", started = progDir + "ql4html.started";
    DeleteFileA(viewer.c_str());
    DeleteFileA(started.c_str());
    if (c.viewerThere) {
      ASSERT_TRUE(CopyFileA((ql::e2e::binDir() + "started_standin.exe").c_str(), viewer.c_str(), FALSE));
    }
    Job html;
    html.header = "From: Anna Berg <anna@berg.de>\r\nSubject: Quelltext\r\nDate: Sat, 5 Jul 2003 09:00:00 +0200\r\n";
    html.bodyKind = 4;
    html.body = "<p>Hallo <b>Welt</b></p>";
    ASSERT_EQ(ql::print::testing::writeJob(printDir + "html.PPF", html), "");
    auto profile = testProfile();
    profile.copy = 1;
    profile.alwaysAsText = true;
    writeProfile("Standard", profile);
    before = pdfsNow();
    ASSERT_TRUE(start(""));
    EXPECT_EQ(messagesUntilEnd(), std::vector<std::string>{});
    EXPECT_EQ(host.waitFor(process, 30000), 0);
    auto pdfs = pdfsOfThisRun(1);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_NE(pdfs.begin()->second.find("<p>Hallo <b>Welt</b></p>"), std::string::npos) << pdfs.begin()->second;
    if (c.viewerThere) {
      // started once with the HTML's file and a second name for the text, both in ProgDir\TEMP
      std::string line = readFile(started);
      const std::string temp = progDir + "TEMP\\prn";
      auto args = line.find("HTML2TEXT;");
      ASSERT_NE(args, std::string::npos) << line;
      std::string rest = line.substr(args + 10);
      auto semi = rest.find(';');
      ASSERT_NE(semi, std::string::npos) << line;
      std::string in = rest.substr(0, semi), out = rest.substr(semi + 1, rest.find(';', semi + 1) - semi - 1);
      EXPECT_EQ(in.substr(0, temp.size()), temp) << line;
      EXPECT_EQ(out.substr(0, temp.size()), temp) << line;
      EXPECT_NE(in, out);
      EXPECT_EQ(line.substr(line.find(';', args + 10 + semi + 1)), ";\r\n") << line;
    }
    EXPECT_TRUE(fs::is_empty(progDir + "TEMP")) << "temporary files are deleted";
  }
}

TEST_F(PrintE2E, CancelInTheProgressWindowStopsTheRunWithoutAMessage) {
  Job longMail;
  longMail.header = "From: Anna Berg <anna@berg.de>\r\nSubject: Lang\r\nDate: Sat, 5 Jul 2003 09:00:00 +0200\r\n";
  longMail.body.clear();
  for (int i = 1; i <= 6000; ++i) longMail.body += "Zeile " + std::to_string(i) + "\r\n";
  ASSERT_EQ(ql::print::testing::writeJob(printDir + "a.PPF", longMail), "");
  ASSERT_EQ(ql::print::testing::writeJob(printDir + "b.PPF", longMail), "");
  auto profile = testProfile();
  profile.copy = 1;
  writeProfile("Standard", profile);
  ASSERT_TRUE(start(""));
  HWND progress = ql::e2e::findWindowOf(pid, "Drucke...");
  ASSERT_TRUE(progress);
  HWND cancel = FindWindowExA(progress, nullptr, "Button", "&Abbrechen");
  ASSERT_TRUE(cancel);
  PostMessageA(progress, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cancel), BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
  EXPECT_EQ(messagesUntilEnd(), std::vector<std::string>{});
  EXPECT_EQ(host.waitFor(process, 30000), 0);
  // the document being printed is given up, the second mail is not printed, no job is left
  EXPECT_FALSE(fs::exists(printDir + "a.PPF"));
  EXPECT_FALSE(fs::exists(printDir + "b.PPF"));
  EXPECT_FALSE(fs::exists(printDir + "SUCCESS.FLG"));
  ASSERT_TRUE(spoolerIdle());
  auto arrived = pdfsNow();
  for (const auto& name : arrived) EXPECT_TRUE(before.count(name) || name.rfind("Mail_2_von_2", 0) != 0) << name;
}

}  // namespace
