/*
 * Runs the import wizard window and the scripted import, which share one Importer. The Wizard is a
 * single top-level window whose pages are sets of child controls, all created in buildControls and
 * shown or hidden per page; next, the Back and Restart buttons and the wizard_flow helpers choose
 * the page order, while updateNext decides whether Next is enabled. The chosen mailer, source,
 * direction and destination folder collect in the Importer, which finish runs against the Quillo
 * connection with the Wizard as ImportHost. The Wizard pumps messages during the run, and a close
 * request only sets a flag. runScripted does the same connection steps and import without a window
 * and writes the status texts into a report.
 */
#include "importer/wizard/wizard_win.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cstring>
#include <exception>
#include <map>
#include <vector>

#include "base/ansi.h"
#include "base/files.h"
#include "classes/msgbox_win.h"
#include "classes/text_input_win.h"
#include "importer/discovery.h"
#include "importer/import_run.h"
#include "importer/program_folders.h"
#include "importer/registry_discovery.h"
#include "importer/registry_discovery_win.h"
#include "importer/wizard/outlook_import_win.h"
#include "importer/wizard/outlook_page_win.h"
#include "importer/wizard/folder_tree_pages_win.h"
#include "importer/wizard/wizard_ids.h"
#include "importer/wizard_flow.h"
#include "win/common_controls_win.h"
#include "win/file_dialog_win.h"

namespace ql::importer::wizard {
namespace {

constexpr const char* kProgramTitle = "Import-Manager";
constexpr const char* kNotInstalled = "Quillo-Klasse QConnect nicht installiert.";
constexpr const char* kClientRuns = "Bitte beenden Sie Quillo vor dem Import!";
constexpr const char* kBadFolderName = "Bitte geben Sie einen gültigen Ordnernamen an!";
constexpr const char* kTheBatNote =
    "Bitte exportieren Sie Ihre The Bat!-Ordner unter 'Tools|Export Mails...' im Unix-Format (*.mbx), um Sie dann "
    "hier wieder zu importieren.";
constexpr const char* kOutlookNote =
    "Beim Importieren von Outlook-Mails werden evtl. vorhandene Anlagen nicht übernommen. Sie können diese "
    "Einschränkung umgehen, indem Sie die betreffenden Mails zunächst nach Outlook-Express übertragen. Von dort kann "
    "der Import-Manager die Mails dann incl. der Anlagen importieren.";
constexpr const char* kPegasusDirTitle = "Bitte Pegasus-Mailordner auswählen";
constexpr const char* kEudoraDirTitle = "Bitte Eudora-Mailordner auswählen";
constexpr const char* kNotIncluded = "Der Import aus diesem Programm ist in dieser Version nicht enthalten.";
constexpr const char* kMailboxFilter =
    "Netscape/Mozilla Mailbox (*.)|*|Eudora Mailbox (*.mbx)|*.mbx|Opera Mailbox (*.mbs)|*.mbs|Outlook Express "
    "Mailbox (*.dbx)|*.dbx|Pegasus Mailbox (*.pmm)|*.pmm";
constexpr const char* kFileFilter =
    "Gespeicherte Outlook-Mails (*.eml)|*.eml|Textdateien (*.txt)|*.txt|Pegasus-Mails (*.cnm)|*.cnm|Bekannte "
    "Maildateien (*.eml;*.txt;*e.cnm;*.mbx;*.mbox)|*.eml;*.txt;*.cnm;*.mbx;*.mbox|Alle Dateien (*.*)|*.*|MBox "
    "Mailbox (*.mbx;*.mbox)|*.mbx;*.mbox";

constexpr int kWidth = 520, kHeight = 360;  // client area
// One more than Finishing's value, so each Page value indexes controls_ directly.
constexpr int kPageCount = static_cast<int>(Page::Finishing) + 1;

std::string programDir() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  // Cuts the executable's path at its last backslash, e.g. "C:\Prog\qlimport.exe" gives "C:\Prog",
  // with no trailing backslash.
  return p.substr(0, p.find_last_of('\\'));
}

std::string tempDir() {
  char buffer[MAX_PATH];
  const DWORD n = ExpandEnvironmentStringsA("%TEMP%", buffer, MAX_PATH);
  // The expansion is accepted only if it fit (n counts the terminating zero, so n > 1 means at
  // least one character) and %TEMP% really was expanded. Otherwise the result is "C:\". The result
  // always ends with a backslash.
  std::string dir = n > 1 && n <= MAX_PATH && std::string(buffer) != "%TEMP%" ? std::string(buffer) : std::string();
  if (dir.empty()) return "C:\\";
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

// The source check: every path names an existing file; an Outlook Express identity passes too.
bool sourceExists(const std::string& source) {
  // An Outlook Express identity is recognised by these two substrings alone and is not checked on
  // disk.
  if (source.find("Identities") != std::string::npos && source.find("Outlook Express") != std::string::npos) return true;
  const auto paths = sourcePaths(source);
  // An empty source yields no paths and so fails the check.
  if (paths.empty()) return false;
  for (const auto& p : paths)
    if (!fileExists(p)) return false;
  return true;
}

// What the chosen other program has to offer, and the import of a source of it.
struct Importer {
  // The program number that selects the import in run; it is 0 until a program is chosen.
  int mailer = 0;
  std::string source;
  int direction = 0;
  // The number of the client folder that receives the mails, counted from 1 as in fillClientTree.
  int destination = 1;
  // folderDir is the prefix joined to the relative paths stored for source tree nodes. baseDir is
  // the root found for the program, such as the Mozilla profile root, Eudora's directory or
  // Opera's mail root.
  std::string folderDir;
  std::string baseDir;
  std::vector<NetscapeProfile> netscapeProfiles;
  std::vector<MozillaProfile> mozillaProfiles;
  std::vector<OutlookExpressIdentity> identities;
  std::vector<std::string> operaAccounts;

  ImportOutcome run(ClientConnection& connection, ImportHost& host) const {
    // A new ImportRun is made for each call and takes the temp directory, destination folder and
    // direction.
    ImportRun run(connection, host, tempDir(), destination, direction);
    const auto paths = sourcePaths(source);
    // Program numbers map to imports as follows: 1 single files, 2 and 3 one mailbox with Netscape
    // separators, 5 Outlook Express, 6 an Outlook folder, 8 Pegasus, and anything else a mailbox
    // with Unix separators. With no paths, the others get "" while Outlook gets the raw source as
    // its entry id.
    switch (mailer) {
      case 1: return run.singleFiles(paths);
      case 2:
      case 3: return run.mailbox(paths.empty() ? "" : paths[0], SeparatorRule::Netscape, false);
      case 5: return run.outlookExpress(paths.empty() ? "" : paths[0]);
      case 6: return importOutlookFolder(run, host, paths.empty() ? source : paths[0]);
      case 8: return run.pegasus(paths.empty() ? "" : paths[0]);
      default: return run.mailbox(paths.empty() ? "" : paths[0], SeparatorRule::Unix, true);
    }
  }
};

// Only program 0 counts as not included.
bool importerIncluded(int mailer) { return mailer != 0; }

class Wizard : public ImportHost {
 public:
  explicit Wizard(HINSTANCE instance) : instance_(instance) {}

  bool startSteps();
  bool create();
  // Called after startSteps; the focus goes to Next on the first page.
  void showFirst(int show) {
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
    SetFocus(item(kNext));
  }
  int loop();

  // ImportHost
  void status(const std::string& text) override {
    // The status is converted to ANSI and repainted at once, because the import runs on this
    // thread and messages are only handled in letMessagesThrough.
    SetDlgItemTextA(hwnd_, kStatus, ql::utf8ToAnsi(text).c_str());
    UpdateWindow(GetDlgItem(hwnd_, kStatus));
  }
  void progress(int percent) override { SendDlgItemMessageA(hwnd_, kProgress, PBM_SETPOS, percent, 0); }
  bool letMessagesThrough() override {
    MSG msg;
    // Drains the queue so the window stays usable during the import; clicks on Cancel or Quit and
    // WM_CLOSE only set cancelled_ while importing_ is set.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // WM_QUIT is posted again so that loop() still ends, and the import is told to stop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        cancelled_ = true;
        break;
      }
      if (!IsDialogMessageA(hwnd_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    return cancelled_;
  }
  // The status already shows the connection's error text.
  void folderFailed(const std::string& text) override {
    ql::classes::msgBox(ql::utf8ToAnsi(text), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
  }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

  HWND add(Page page, const char* cls, int id, DWORD style, int x, int y, int w, int h, const char* text = "",
           DWORD exStyle = 0);
  void addPage(Page page, const char* heading, const char* text);
  void buildControls();
  void show(Page page);
  void updateNext();
  void command(int id, int code);
  void next();
  void chooseMailer();
  void fillProfiles();
  void fillServers();
  void fillSourceTree();
  void fillIdentityFolders();
  void fillProgramTree();
  bool choosePegasusDirectory();
  void chooseEudoraDirectory();
  void sourceNodeChosen();
  void chooseMailboxManually();
  void browseFiles(bool many);
  void fillClientTree();
  void newFolder();
  void finish();
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }
  std::string text(int id) const {
    char buffer[4096];
    // Texts longer than 4095 characters are cut off.
    GetDlgItemTextA(hwnd_, id, buffer, sizeof buffer);
    return buffer;
  }

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr, bold_ = nullptr;
  std::unique_ptr<QuilloConnection> connection_;
  SystemUserRegistry registry_;
  Importer importer_;
  Page page_ = Page::BeforeWelcome;
  // One list of child windows per page; a control shared by several pages appears in each of their
  // lists.
  std::vector<HWND> controls_[kPageCount];
  std::map<HTREEITEM, std::string> sourceNodes_;  // source tree node -> source path
  std::map<HTREEITEM, int> clientNodes_;          // client tree node -> folder number
  OutlookTree outlook_;
  HIMAGELIST nodePictures_ = nullptr;
  // importing_ is set only while finish runs the import; cancelled_ records close requests made
  // during that time.
  bool importing_ = false, cancelled_ = false;
};

// Every failure drops the connection, so chooseMailer calls this again when the user goes on. Each
// failure shows a message, except rc == -1, which ends the steps silently.
bool Wizard::startSteps() {
  try {
    connection_ = std::make_unique<QuilloConnection>();
  } catch (const std::exception&) {
    ql::classes::msgBox(ql::utf8ToAnsi(kNotInstalled), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
    return false;
  }
  try {
    // The import is refused while the client runs, as the message asks the user to close it first.
    if (connection_->isClientRunning()) {
      ql::classes::msgBox(ql::utf8ToAnsi(kClientRuns), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
      connection_.reset();
      return false;
    }
    // The window handle is passed to connect, so the window must already exist.
    const int rc = connection_->connect(hwnd_, programDir());
    if (rc == -1) {
      connection_.reset();
      return false;
    }
    if (rc == 0) {
      ql::classes::msgBox(ql::utf8ToAnsi(connection_->errorText()), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
      connection_.reset();
      return false;
    }
  } catch (const std::exception& e) {
    ql::classes::msgBox(ql::utf8ToAnsi(e.what()), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
    connection_.reset();
    return false;
  }
  return true;
}

HWND Wizard::add(Page page, const char* cls, int id, DWORD style, int x, int y, int w, int h, const char* text,
                 DWORD exStyle) {
  // WS_CHILD is always added, and no page control gets WS_VISIBLE here, so each control stays
  // hidden until show() shows its page. The text goes from UTF-8 to ANSI.
  HWND c = ql::win::createControl(cls, hwnd_, id, style | WS_CHILD, RECT{x, y, x + w, y + h},
                                  ql::utf8ToAnsi(text).c_str(), exStyle);
  SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  controls_[static_cast<int>(page)].push_back(c);
  return c;
}

void Wizard::addPage(Page page, const char* heading, const char* text) {
  HWND h = add(page, "Static", kHeading, 0, 16, 12, kWidth - 32, 20, heading);
  // The heading gets the larger bold font in place of the normal one that add set.
  SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), FALSE);
  // The intro line is added only for a non-empty text; pages given nullptr get none.
  if (text && *text) add(page, "Static", -1, 0, 16, 38, kWidth - 32, 34, text);
}

void Wizard::buildControls() {
  const DWORD list = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  const DWORD tree = WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
  const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD label = SS_LEFT;

  addPage(Page::BeforeWelcome, "Willkommen",
          "Dieser Assistent kopiert die Mail-Ordner eines anderen E-Mail-Programms in einen Ordner von Quillo.");
  add(Page::BeforeWelcome, "Static", -1, label, 16, 84, kWidth - 32, 120,
      "Bitte komprimieren Sie die Ordner im anderen E-Mail-Programm vor dem Import. Dann werden gelöschte "
      "Nachrichten, die das Programm noch in seinen Dateien aufbewahrt, nicht mit übernommen.\r\n\r\n"
      "Klicken Sie auf \"Weiter\", um fortzufahren.");

  addPage(Page::Welcome, "E-Mail-Programm", nullptr);
  add(Page::Welcome, "Static", -1, label, 16, 40, 300, 16, "E-Mail-Programm auswählen:");
  HWND mailers = add(Page::Welcome, "ListBox", kMailerList, list, 16, 58, kWidth - 32, 200, "", WS_EX_CLIENTEDGE);
  for (int m : mailersByName()) {
    // The list is in name order, so the program number is kept as item data and read back in
    // chooseMailer.
    const auto at = SendMessageA(mailers, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mailerName(m)));
    SendMessageA(mailers, LB_SETITEMDATA, at, m);
  }

  addPage(Page::NS4Profile, "Profil und Server", nullptr);
  add(Page::NS4Profile, "Static", -1, label, 16, 40, 230, 16, "&Profil:");
  add(Page::NS4Profile, "ListBox", kProfileList, list, 16, 58, 236, 200, "", WS_EX_CLIENTEDGE);
  add(Page::NS4Profile, "Static", -1, label, 268, 40, 230, 16, "&Server:");
  add(Page::NS4Profile, "ListBox", kServerList, list, 268, 58, 236, 200, "", WS_EX_CLIENTEDGE);

  // The folder tree, its path and the manual choice serve both tree pages: one set of controls.
  addPage(Page::NS4Folder, "Netscape / Mozilla", nullptr);
  add(Page::NS4Folder, "Static", -1, label, 16, 43, 70, 16, "Verzeichnis:");
  add(Page::NS4Folder, "Static", kFolderDir, label | SS_PATHELLIPSIS, 90, 43, kWidth - 106, 16);
  addPage(Page::OutlookExpress5, "Outlook Express", nullptr);
  add(Page::OutlookExpress5, "Static", -1, label, 16, 43, 70, 16, "&Identität:");
  add(Page::OutlookExpress5, "ComboBox", kIdentityList, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 90, 40,
      kWidth - 106, 200);
  add(Page::NS4Folder, "Static", -1, label, 16, 70, 300, 16, "Quell&ordner:");
  add(Page::NS4Folder, "SysTreeView32", kSourceTree, tree, 16, 88, kWidth - 32, 160, "", WS_EX_CLIENTEDGE);
  add(Page::NS4Folder, "Static", kSourcePath, label | SS_PATHELLIPSIS, 16, 258, kWidth - 210, 16);
  add(Page::NS4Folder, "Button", kManualMailbox, button, kWidth - 186, 254, 170, 24, "Postfach &manuell aussuchen");
  // At this point NS4Folder holds seven controls: heading, "Verzeichnis:", kFolderDir,
  // "Quell&ordner:", the tree, kSourcePath and the manual button. The last four are the tree
  // group; begin() + 1 is everything but the heading.
  const auto& treeControls = controls_[static_cast<int>(Page::NS4Folder)];
  // Outlook Express and Opera get the tree group without the directory line, which they replace
  // with their combo box.
  controls_[static_cast<int>(Page::OutlookExpress5)].insert(controls_[static_cast<int>(Page::OutlookExpress5)].end(),
                                                            treeControls.end() - 4, treeControls.end());
  // Eudora and Pegasus show the directory above the tree, Opera its accounts
  addPage(Page::Eudora5, "Eudora", nullptr);
  addPage(Page::Pegasus, "Pegasus Mail", nullptr);
  for (Page p : {Page::Eudora5, Page::Pegasus})
    controls_[static_cast<int>(p)].insert(controls_[static_cast<int>(p)].end(), treeControls.begin() + 1, treeControls.end());
  // the choice of another Eudora directory beside the page's heading, which leaves it room
  SetWindowPos(controls_[static_cast<int>(Page::Eudora5)].front(), nullptr, 0, 0, kWidth - 260, 20, SWP_NOMOVE | SWP_NOZORDER);
  add(Page::Eudora5, "Button", kEudoraFolder, button, kWidth - 236, 9, 220, 24, "&Eudora-Ordner manuell aussuchen");
  addPage(Page::Opera6Account, "Opera 6", nullptr);
  add(Page::Opera6Account, "Static", -1, label, 16, 43, 70, 16, "&Konto:");
  add(Page::Opera6Account, "ComboBox", kAccountList, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 90, 40, kWidth - 106, 200);
  controls_[static_cast<int>(Page::Opera6Account)].insert(controls_[static_cast<int>(Page::Opera6Account)].end(),
                                                          treeControls.end() - 4, treeControls.end());
  // The state images of the source tree are destroyed in loop() after the window is gone.
  nodePictures_ = createNodePictures();
  SendMessageA(item(kSourceTree), TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(nodePictures_));

  addPage(Page::Outlook, "MS Outlook", nullptr);
  add(Page::Outlook, "Static", -1, label, 16, 43, 300, 16, "Quell&ordner:");
  add(Page::Outlook, "SysTreeView32", kOutlookTree, tree, 16, 61, kWidth - 32, 187, "", WS_EX_CLIENTEDGE);
  add(Page::Outlook, "Static", kOutlookPath, label | SS_PATHELLIPSIS, 16, 256, kWidth - 32, 16);
  add(Page::Outlook, "Static", -1, label, 16, 280, kWidth - 32, 16, "Hinweis: Anhänge werden nicht mit importiert!");

  addPage(Page::MBox, "MBox-Datei", "Wählen Sie die Mailbox-Datei, deren Mails importiert werden sollen.");
  add(Page::MBox, "Static", -1, label, 16, 84, 300, 16, "&Datei:");
  add(Page::MBox, "Edit", kMboxFile, WS_TABSTOP | ES_AUTOHSCROLL, 16, 102, kWidth - 72, 22, "", WS_EX_CLIENTEDGE);
  add(Page::MBox, "Button", kMboxBrowse, button, kWidth - 50, 101, 34, 24, "...");

  addPage(Page::FromFile, "Einzelne Mails",
          "Wählen Sie eine oder mehrere Dateien, die je eine Mail enthalten.");
  add(Page::FromFile, "Static", -1, label, 16, 84, 300, 16, "&Dateien:");
  add(Page::FromFile, "Edit", kFiles, WS_TABSTOP | ES_AUTOHSCROLL, 16, 102, kWidth - 72, 22, "", WS_EX_CLIENTEDGE);
  add(Page::FromFile, "Button", kFilesBrowse, button, kWidth - 50, 101, 34, 24, "...");

  addPage(Page::QuilloDirection, "Art der Mails", "Wurden die Mails dieses Ordners empfangen oder versendet?");
  add(Page::QuilloDirection, "Button", kReceived, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 32, 90, 400, 20,
      "Im Ordner befinden sich &empfangene Mails");
  add(Page::QuilloDirection, "Button", kSent, BS_AUTORADIOBUTTON, 32, 116, 400, 20,
      "Im Ordner befinden sich &versendete Mails");
  // Received mails are the default direction.
  CheckRadioButton(hwnd_, kReceived, kSent, kReceived);

  addPage(Page::QuilloFolder, "Zielordner", nullptr);
  add(Page::QuilloFolder, "Static", -1, label, 16, 40, 300, 16, "&Ordner in Quillo, der die Mails aufnimmt:");
  add(Page::QuilloFolder, "SysTreeView32", kClientTree, tree, 16, 58, kWidth - 32, 190, "", WS_EX_CLIENTEDGE);
  add(Page::QuilloFolder, "Button", kNewFolder, button, 16, 254, 170, 24, "&Neuen Ordner anlegen");

  addPage(Page::Finishing, "Import", nullptr);
  add(Page::Finishing, "Static", -1, label, 16, 50, 90, 16, "Aus Programm:");
  add(Page::Finishing, "Static", kMailerName, label, 110, 50, kWidth - 126, 16);
  add(Page::Finishing, "Static", -1, label, 16, 76, 90, 16, "Status:");
  add(Page::Finishing, "Static", kStatus, label, 110, 76, kWidth - 126, 32);
  add(Page::Finishing, "msctls_progress32", kProgress, 0, 16, 120, kWidth - 32, 18);

  // the buttons every page shares, in tab order after the page's controls
  const int by = kHeight - 36;
  auto shared = [&](int id, const char* t, int x, int w) {
    HWND b = ql::win::createControl("Button", hwnd_, id, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, RECT{x, by, x + w, by + 24},
                                    ql::utf8ToAnsi(t).c_str());
    SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  };
  // The separator belongs to no page and so is never hidden.
  ql::win::createControl("Static", hwnd_, -1, WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, RECT{0, by - 12, kWidth, by - 10});
  // Restart shares Next's place and Quit shares Cancel's; show() displays one of each pair,
  // depending on whether the page is Finishing.
  shared(kBack, "< &Zurück", 176, 84);
  shared(kRestart, "&Neu beginnen", 262, 84);
  shared(kNext, "&Weiter >", 262, 84);
  shared(kQuit, "Be&enden", 354, 76);
  shared(kCancel, "Abbrechen", 354, 76);
  shared(kHelp, "&Hilfe", 438, 66);
}

void Wizard::show(Page page) {
  // Other pages are hidden before the current one is shown. A control shared by several pages is
  // therefore hidden and then shown again, and it stays visible.
  for (int p = 0; p < kPageCount; ++p)
    if (p != static_cast<int>(page))
      for (HWND c : controls_[p]) ShowWindow(c, SW_HIDE);
  for (HWND c : controls_[static_cast<int>(page)]) ShowWindow(c, SW_SHOW);
  page_ = page;
  const bool last = page == Page::Finishing;
  ShowWindow(item(kBack), last ? SW_HIDE : SW_SHOW);
  ShowWindow(item(kNext), last ? SW_HIDE : SW_SHOW);
  ShowWindow(item(kRestart), last ? SW_SHOW : SW_HIDE);
  ShowWindow(item(kQuit), last ? SW_SHOW : SW_HIDE);
  ShowWindow(item(kCancel), last ? SW_HIDE : SW_SHOW);
  ShowWindow(item(kHelp), SW_SHOW);
  // Back is disabled only on the first page.
  EnableWindow(item(kBack), page != Page::BeforeWelcome);
  // On the folder page, Next becomes the finish button; finish() runs when it is pressed.
  SetDlgItemTextA(hwnd_, kNext, page == Page::QuilloFolder ? "&Fertig stellen" : "&Weiter >");  // plain ASCII
  const int defaultButton = last ? kQuit : kNext;
  for (int id : {kBack, kNext, kRestart, kQuit, kCancel, kHelp})
    SendMessageA(item(id), BM_SETSTYLE, id == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  // Runs after page_ is set, because updateNext decides by the current page.
  updateNext();
  // the first control of the page that takes the focus, else the default button
  HWND focus = nullptr;
  for (HWND c : controls_[static_cast<int>(page)])
    if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(c)) {
      focus = c;
      break;
    }
  // On the direction page, the focus goes to the radio button that is checked.
  if (page == Page::QuilloDirection) focus = item(IsDlgButtonChecked(hwnd_, kSent) ? kSent : kReceived);
  SetFocus(focus ? focus : item(defaultButton));
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Wizard::updateNext() {
  // Pages without a rule below (BeforeWelcome, QuilloDirection, Finishing) always allow Next.
  bool enable = true;
  switch (page_) {
    case Page::Welcome: enable = SendDlgItemMessageA(hwnd_, kMailerList, LB_GETCURSEL, 0, 0) != LB_ERR; break;
    case Page::NS4Profile:
      enable = SendDlgItemMessageA(hwnd_, kProfileList, LB_GETCURSEL, 0, 0) != LB_ERR &&
               SendDlgItemMessageA(hwnd_, kServerList, LB_GETCURSEL, 0, 0) != LB_ERR;
      break;
    case Page::NS4Folder:
    case Page::OutlookExpress5:
    case Page::Eudora5:
    case Page::Pegasus:
    // On every tree page, Next needs a source whose files exist or that names an Outlook Express
    // identity.
    case Page::Opera6Account: enable = sourceExists(importer_.source); break;
    case Page::Outlook: enable = TreeView_GetSelection(item(kOutlookTree)) != nullptr; break;
    case Page::MBox:
    case Page::FromFile: {
      const std::string t = text(page_ == Page::MBox ? kMboxFile : kFiles);
      // The typed text becomes the source on each change: empty or already quoted text is taken as
      // it is, anything else goes through sourceOf as one path.
      importer_.source = t.empty() || t.front() == '"' ? t : sourceOf({t});
      enable = sourceExists(importer_.source);
      break;
    }
    case Page::QuilloFolder: {
      const bool chosen = TreeView_GetSelection(item(kClientTree)) != nullptr;
      enable = chosen;
      // A new folder needs a selected parent, so the button follows the selection.
      EnableWindow(item(kNewFolder), chosen);
      break;
    }
    default: break;
  }
  EnableWindow(item(kNext), enable);
}

void Wizard::chooseMailer() {
  const auto at = SendDlgItemMessageA(hwnd_, kMailerList, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) return;
  const int mailer = static_cast<int>(SendDlgItemMessageA(hwnd_, kMailerList, LB_GETITEMDATA, at, 0));
  // The connection is made here if the start steps failed earlier; if it fails again the wizard
  // stays on Welcome.
  if (!connection_ && !startSteps()) return;
  if (mailer == 6) {
    if (ql::classes::msgBox(ql::utf8ToAnsi(kOutlookNote), MB_OKCANCEL | MB_ICONINFORMATION, kProgramTitle, hwnd_, 0) !=
        IDOK) {
      // Cancelling the Outlook note clears the choice, which disables Next.
      SendDlgItemMessageA(hwnd_, kMailerList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      updateNext();
      return;
    }
    SetDlgItemTextA(hwnd_, kOutlookPath, "");
    try {
      // The Outlook tree is filled before the program is accepted; if it throws, the wizard stays
      // on Welcome after the message.
      outlook_.fill(item(kOutlookTree));
    } catch (const std::exception&) {
      ql::classes::msgBox(ql::utf8ToAnsi(kNoOutlookFound), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
      return;
    }
  }
  if (!importerIncluded(mailer)) {
    ql::classes::msgBox(ql::utf8ToAnsi(kNotIncluded), MB_OK | MB_ICONINFORMATION, kProgramTitle, hwnd_, 0);
    return;
  }
  // Pegasus asks for its directory before the importer is reset. The answer is kept in pegasusDir
  // across the reset and put back for case 8.
  if (mailer == 8 && !choosePegasusDirectory()) return;
  const std::string pegasusDir = importer_.folderDir;
  // The reset drops the profiles, source and directories of any program chosen earlier.
  importer_ = Importer{};
  importer_.mailer = mailer;
  switch (mailer) {
    case 2:
    case 3: fillProfiles(); break;
    case 5: {
      HWND combo = item(kIdentityList);
      SendMessageA(combo, CB_RESETCONTENT, 0, 0);
      importer_.identities = outlookExpressIdentities(registry_);
      for (const auto& id : importer_.identities)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(id.user.c_str()));
      // The first identity is preselected and its folders are listed straight away.
      SendMessageA(combo, CB_SETCURSEL, 0, 0);
      fillIdentityFolders();
      break;
    }
    case 4:
    case 7:
      fillProgramTree();
      break;
    case 8:
      importer_.folderDir = pegasusDir;
      fillProgramTree();
      break;
    // The The Bat! note only informs; the wizard then goes on to that program's page.
    case 10: ql::classes::msgBox(ql::utf8ToAnsi(kTheBatNote), MB_OK | MB_ICONINFORMATION, kProgramTitle, hwnd_, 0); break;
    default: break;
  }
  // sourcePage chooses the next page from the program number.
  show(sourcePage(mailer));
}

void Wizard::fillProfiles() {
  HWND profiles = item(kProfileList);
  SendMessageA(profiles, LB_RESETCONTENT, 0, 0);
  if (importer_.mailer == 2) {
    importer_.netscapeProfiles = netscape4Profiles(registry_);
    for (const auto& p : importer_.netscapeProfiles) SendMessageA(profiles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
  } else {
    importer_.baseDir = mozillaProfileRoot(registry_);
    importer_.mozillaProfiles = importer_.baseDir.empty() ? std::vector<MozillaProfile>{} : mozillaProfiles(importer_.baseDir);
    for (const auto& p : importer_.mozillaProfiles) SendMessageA(profiles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
  }
  // the list keeps the discovered order, so that its index is the profile's
  SendMessageA(profiles, LB_SETCURSEL, 0, 0);
  // The servers follow the profile just preselected.
  fillServers();
}

void Wizard::fillServers() {
  HWND servers = item(kServerList);
  SendMessageA(servers, LB_RESETCONTENT, 0, 0);
  const auto at = SendDlgItemMessageA(hwnd_, kProfileList, LB_GETCURSEL, 0, 0);
  if (at != LB_ERR) {
    // The list's index is also the vector's index, because the list keeps the discovered order;
    // e.g. row 2 is netscapeProfiles[2].
    const auto& names = importer_.mailer == 2 ? importer_.netscapeProfiles[at].servers : importer_.mozillaProfiles[at].servers;
    for (const auto& s : names) SendMessageA(servers, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    // The first server is preselected, so Next is enabled as soon as a profile has servers.
    SendMessageA(servers, LB_SETCURSEL, 0, 0);
  }
  updateNext();
}

void Wizard::fillSourceTree() {
  const auto p = SendDlgItemMessageA(hwnd_, kProfileList, LB_GETCURSEL, 0, 0);
  const auto s = SendDlgItemMessageA(hwnd_, kServerList, LB_GETCURSEL, 0, 0);
  HWND tree = item(kSourceTree);
  // Tree, node map, source and shown path are emptied first, so without a profile or server the
  // page stays empty and Next stays disabled.
  TreeView_DeleteAllItems(tree);
  sourceNodes_.clear();
  importer_.source.clear();
  SetDlgItemTextA(hwnd_, kSourcePath, "");
  if (p == LB_ERR || s == LB_ERR) return;
  if (importer_.mailer == 2) {
    const auto& profile = importer_.netscapeProfiles[p];
    importer_.folderDir = netscape4FolderDir(registry_, profile.name, profile.servers[s]);
  } else {
    const auto& profile = importer_.mozillaProfiles[p];
    importer_.folderDir = mozillaFolderDir(importer_.baseDir, profile, profile.servers[s]);
  }
  SetDlgItemTextA(hwnd_, kFolderDir, importer_.folderDir.c_str());
  const auto nodes = importer_.folderDir.empty()
                         ? std::vector<FolderNode>{}
                         : mailFolderTree(importer_.folderDir, importer_.mailer == 2 ? ".snm" : ".msf");
  auto addNodes = [&](auto& self, const std::vector<FolderNode>& list, HTREEITEM parent) -> void {
    for (const auto& n : list) {
      TVINSERTSTRUCTA ins{};
      ins.hParent = parent;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT;
      ins.item.pszText = const_cast<char*>(n.name.c_str());
      HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
      // The stored path is relative; sourceNodeChosen puts folderDir in front of it.
      sourceNodes_[h] = n.path;
      self(self, n.children, h);
    }
  };
  addNodes(addNodes, nodes, TVI_ROOT);
}

void Wizard::fillIdentityFolders() {
  HWND tree = item(kSourceTree);
  TreeView_DeleteAllItems(tree);
  sourceNodes_.clear();
  importer_.source.clear();
  SetDlgItemTextA(hwnd_, kSourcePath, "");
  const auto at = SendDlgItemMessageA(hwnd_, kIdentityList, CB_GETCURSEL, 0, 0);
  // The combo index is also checked against the identities read, so an empty list leaves the tree
  // empty.
  if (at == CB_ERR || at >= static_cast<LRESULT>(importer_.identities.size())) return;
  importer_.folderDir = outlookExpressStoreDir(registry_, importer_.identities[at].key);
  if (importer_.folderDir.empty()) return;
  for (const auto& name : outlookExpressFolders(importer_.folderDir)) {
    TVINSERTSTRUCTA ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<char*>(name.c_str());
    HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    // Outlook Express folders are stored as their file name, name + ".dbx", relative to the store
    // directory.
    sourceNodes_[h] = name + ".dbx";
  }
  updateNext();
}

// The tree of Eudora, Opera's chosen account or the Pegasus directory, from disk each time.
void Wizard::fillProgramTree() {
  HWND tree = item(kSourceTree);
  TreeView_DeleteAllItems(tree);
  sourceNodes_.clear();
  importer_.source.clear();
  SetDlgItemTextA(hwnd_, kSourcePath, "");
  std::vector<SourceNode> nodes;
  switch (importer_.mailer) {
    case 4:
      // No directory is chosen here, so eudoraBaseDir gets "" and the base found before.
      importer_.baseDir = eudoraBaseDir(registry_, "", importer_.baseDir);
      importer_.folderDir = importer_.baseDir;
      nodes = eudoraTree(importer_.folderDir);
      break;
    case 7: {
      HWND combo = item(kAccountList);
      // An empty baseDir marks the first fill for this Opera choice, so the accounts are read and
      // listed only then. A later account change only rebuilds the tree, and a new choice of Opera
      // reloads everything after the reset in chooseMailer.
      if (importer_.baseDir.empty()) {
        importer_.baseDir = operaMailRoot(registry_);
        importer_.operaAccounts = operaAccounts(importer_.baseDir);
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        for (const auto& a : importer_.operaAccounts) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a.c_str()));
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
      }
      const auto at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
      if (at == CB_ERR || at >= static_cast<LRESULT>(importer_.operaAccounts.size())) break;
      const std::string& account = importer_.operaAccounts[at];
      // The account's directory, ending with a backslash, is the prefix for the node paths.
      importer_.folderDir = importer_.baseDir + account + "\\";
      nodes = operaTree(importer_.baseDir, account);
      break;
    }
    // Pegasus uses the directory kept from choosePegasusDirectory.
    case 8: nodes = pegasusTree(importer_.folderDir); break;
    default: break;
  }
  SetDlgItemTextA(hwnd_, kFolderDir, importer_.folderDir.c_str());
  addSourceNodes(tree, nodes, sourceNodes_);
  updateNext();
}

// Asks for the Pegasus mail directory; it becomes the folder directory.
bool Wizard::choosePegasusDirectory() {
  std::string dir;
  // This runs before chooseMailer sets the new program, so the directory from an earlier Pegasus
  // choice is offered only when Pegasus was already the program.
  if (!chooseDirectory(hwnd_, kPegasusDirTitle, importer_.mailer == 8 ? importer_.folderDir : "", dir)) return false;
  // A backslash is appended so relative node paths can follow directly; e.g. "D:\PMail" becomes
  // "D:\PMail\".
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  importer_.folderDir = dir;
  return true;
}

void Wizard::chooseEudoraDirectory() {
  std::string dir;
  // A cancelled dialog leaves the tree and source as they were.
  if (!chooseDirectory(hwnd_, kEudoraDirTitle, importer_.baseDir, dir)) return;
  // The chosen directory goes through eudoraBaseDir, with the previous base given as well.
  importer_.baseDir = eudoraBaseDir(registry_, dir, importer_.baseDir);
  HWND tree = item(kSourceTree);
  TreeView_DeleteAllItems(tree);
  sourceNodes_.clear();
  importer_.source.clear();
  SetDlgItemTextA(hwnd_, kSourcePath, "");
  importer_.folderDir = importer_.baseDir;
  SetDlgItemTextA(hwnd_, kFolderDir, importer_.folderDir.c_str());
  addSourceNodes(tree, eudoraTree(importer_.folderDir), sourceNodes_);
  updateNext();
}

void Wizard::sourceNodeChosen() {
  const auto found = sourceNodes_.find(TreeView_GetSelection(item(kSourceTree)));
  // Handles without an entry are ignored, including the empty selection that chooseMailboxManually
  // causes.
  if (found == sourceNodes_.end()) return;
  const std::string path = importer_.folderDir + found->second;
  // The source is derived from the full path through sourceOf, while the label shows the plain
  // path.
  importer_.source = sourceOf({path});
  SetDlgItemTextA(hwnd_, kSourcePath, path.c_str());
  updateNext();
}

void Wizard::chooseMailboxManually() {
  std::string path;
  ql::win::FileDialogOptions o;
  o.owner = hwnd_;
  o.filter = ql::utf8ToAnsi(kMailboxFilter);
  switch (page_) {
    // These indexes count from 1 in kMailboxFilter's order: 2 Eudora, 3 Opera, 4 Outlook Express,
    // 5 Pegasus, and 1 Netscape/Mozilla otherwise.
    case Page::Eudora5: o.filterIndex = 2; break;
    case Page::Opera6Account: o.filterIndex = 3; break;
    case Page::OutlookExpress5: o.filterIndex = 4; break;
    case Page::Pegasus: o.filterIndex = 5; break;
    default: o.filterIndex = 1; break;
  }
  o.initialDir = importer_.folderDir;
  if (!ql::win::openFileDialog(o, path)) return;
  // The tree selection is cleared so the manual file is not replaced; the resulting notification
  // finds no node and changes nothing.
  TreeView_SelectItem(item(kSourceTree), nullptr);
  importer_.source = sourceOf({path});
  SetDlgItemTextA(hwnd_, kSourcePath, path.c_str());
  updateNext();
}

void Wizard::browseFiles(bool many) {
  std::string filter = ql::win::filterList(kFileFilter);
  // A large buffer, because several selected names all come back in it.
  std::vector<char> buffer(32768, '\0');
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = hwnd_;
  o.lpstrFilter = filter.c_str();
  // Index 4 is the filter of known mail files.
  o.nFilterIndex = 4;
  o.lpstrFile = buffer.data();
  o.nMaxFile = static_cast<DWORD>(buffer.size());
  o.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT;
  if (!GetOpenFileNameA(&o)) return;
  // one file: its path; several: the folder, then each name, each ended by a 0
  std::vector<std::string> parts;
  // The buffer holds zero-terminated strings and ends with an empty one; e.g. "C:\Mail", "a.eml",
  // "b.eml" gives three parts.
  for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) parts.emplace_back(p);
  std::vector<std::string> files;
  if (parts.size() == 1) {
    // A single part is already the full path of the one chosen file.
    files = parts;
  } else {
    std::string dir = parts[0];
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    // With several parts, the first is the folder and each later name is joined to it.
    for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(dir + parts[i]);
  }
  if (files.empty()) return;
  // For single files the edit shows the combined source; for the mailbox it shows only the first
  // file's path. Setting the text raises EN_CHANGE, and updateNext derives the source from it
  // again.
  const std::string source = many ? sourceOf(files) : sourceOf({files[0]});
  SetDlgItemTextA(hwnd_, many ? kFiles : kMboxFile, many ? source.c_str() : files[0].c_str());
  updateNext();
}

void Wizard::fillClientTree() {
  HWND tree = item(kClientTree);
  TreeView_DeleteAllItems(tree);
  clientNodes_.clear();
  try {
    const int count = connection_->folderCount();
    std::vector<int> levels;
    std::vector<std::string> names;
    // The connection's folders count from 1, and each one gives its level and name.
    for (int i = 1; i <= count; ++i) {
      int level = 0;
      std::string name;
      connection_->folder(i, level, name);
      levels.push_back(level);
      names.push_back(name);
    }
    // A negative parent puts a folder at the root; otherwise it goes under the node already
    // inserted for that index.
    const std::vector<int> parents = folderParents(levels);
    std::vector<HTREEITEM> nodes;
    for (std::size_t i = 0; i < names.size(); ++i) {
      TVINSERTSTRUCTA ins{};
      ins.hParent = parents[i] < 0 ? TVI_ROOT : nodes[parents[i]];
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT;
      ins.item.pszText = const_cast<char*>(names[i].c_str());
      nodes.push_back(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins))));
      // Each node keeps its folder number, i + 1, which finish passes as the destination.
      clientNodes_[nodes.back()] = static_cast<int>(i) + 1;
    }
    // Only the first top node is expanded.
    if (!nodes.empty()) TreeView_Expand(tree, nodes.front(), TVE_EXPAND);
  } catch (const std::exception& e) {
    ql::classes::msgBox(ql::utf8ToAnsi(e.what()), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
  }
  EnableWindow(item(kRestart), FALSE);
}

// Numbers every node 1, 2, 3 ... in the tree's order.
void renumber(HWND tree, std::map<HTREEITEM, int>& numbers) {
  numbers.clear();
  int n = 0;
  auto walk = [&](auto& self, HTREEITEM node) -> void {
    for (; node; node = TreeView_GetNextSibling(tree, node)) {
      numbers[node] = ++n;
      self(self, TreeView_GetChild(tree, node));
    }
  };
  walk(walk, TreeView_GetRoot(tree));
}

void sortAll(HWND tree, HTREEITEM parent) {
  // Sorts the parent's direct children by their text, then each child's children in turn.
  TreeView_SortChildren(tree, parent, FALSE);
  // The root's first item is taken with GetRoot.
  for (HTREEITEM c = parent == TVI_ROOT ? TreeView_GetRoot(tree) : TreeView_GetChild(tree, parent); c;
       c = TreeView_GetNextSibling(tree, c))
    sortAll(tree, c);
}

void Wizard::newFolder() {
  HWND tree = item(kClientTree);
  HTREEITEM selected = TreeView_GetSelection(tree);
  if (!selected) return;
  ql::classes::TextInputOptions o;
  o.title = "Neuer Ordner";
  o.caption = "Bitte geben Sie den Namen des neuen Ordners an:";  // both plain ASCII
  o.defaultText = "Neuer Ordner";
  std::string name;
  if (!ql::classes::dlgTextInput(hwnd_, o, name)) return;
  try {
    const auto number = clientNodes_.find(selected);
    int added = 0;
    // The folder is added only if the name passes checkFolderName, the selected node has a number
    // and addFolder returns nonzero. Anything else shows the invalid name message.
    if (connection_->checkFolderName(name) > 0 && number != clientNodes_.end() &&
        connection_->addFolder(number->second, name, added) != 0) {
      TVINSERTSTRUCTA ins{};
      ins.hParent = selected;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT;
      ins.item.pszText = const_cast<char*>(name.c_str());
      HTREEITEM node = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
      TreeView_SelectItem(tree, node);
      // The new node is selected, then the whole tree is sorted, and all numbers are redone so
      // they match the sorted order.
      sortAll(tree, TVI_ROOT);
      renumber(tree, clientNodes_);
      SetFocus(tree);
    } else {
      ql::classes::msgBox(ql::utf8ToAnsi(kBadFolderName), MB_OK | MB_ICONINFORMATION, kProgramTitle, hwnd_, 0);
    }
  } catch (const std::exception& e) {
    ql::classes::msgBox(ql::utf8ToAnsi(e.what()), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
  }
  updateNext();
}

void Wizard::finish() {
  HTREEITEM selected = TreeView_GetSelection(item(kClientTree));
  if (!selected) return;
  const auto number = clientNodes_.find(selected);
  // A selection without a number falls back to folder 1.
  importer_.destination = number == clientNodes_.end() ? 1 : number->second;
  importer_.direction = IsDlgButtonChecked(hwnd_, kSent) ? 1 : 0;
  try {
    // The client is checked again just before the import, because it may have been started since
    // the start steps.
    if (connection_->isClientRunning()) {
      ql::classes::msgBox(ql::utf8ToAnsi(kClientRuns), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
      return;
    }
  } catch (const std::exception& e) {
    ql::classes::msgBox(ql::utf8ToAnsi(e.what()), MB_OK | MB_ICONERROR, kProgramTitle, hwnd_, 0);
    return;
  }
  // The Finishing page is shown first so status and progress are visible during the run.
  show(Page::Finishing);
  SetDlgItemTextA(hwnd_, kMailerName, mailerName(importer_.mailer));
  SetDlgItemTextA(hwnd_, kStatus, "");
  SendDlgItemMessageA(hwnd_, kProgress, PBM_SETRANGE32, 0, 100);
  SendDlgItemMessageA(hwnd_, kProgress, PBM_SETPOS, 0, 0);
  // Restart and Quit stay disabled during the import, and Cancel is hidden on this page, so only
  // closing the window can cancel.
  EnableWindow(item(kRestart), FALSE);
  EnableWindow(item(kQuit), FALSE);
  UpdateWindow(hwnd_);
  importing_ = true;
  cancelled_ = false;
  try {
    // The outcome itself is not used here; the run reports through status. An exception's text
    // becomes the status.
    importer_.run(*connection_, *this);
  } catch (const std::exception& e) {
    status(e.what());
  }
  importing_ = false;
  // closed while importing: the import has ended, now the window follows
  if (cancelled_) {
    DestroyWindow(hwnd_);
    return;
  }
  // Restart and Quit are enabled again once the import has ended without cancelling.
  EnableWindow(item(kRestart), TRUE);
  EnableWindow(item(kQuit), TRUE);
  SetFocus(item(kQuit));
}

void Wizard::next() {
  switch (page_) {
    // Welcome goes through chooseMailer, which shows the program's page itself.
    case Page::Welcome: chooseMailer(); break;
    case Page::NS4Profile:
      // The source tree is filled from the chosen profile and server before its page appears.
      fillSourceTree();
      show(Page::NS4Folder);
      break;
    case Page::QuilloDirection:
      show(Page::QuilloFolder);
      // The client tree is filled after the page is shown, so updateNext runs again once the tree
      // exists.
      fillClientTree();
      updateNext();
      break;
    case Page::QuilloFolder: finish(); break;
    // Every other page goes on to nextPage's choice.
    default: show(nextPage(page_)); break;
  }
}

void Wizard::command(int id, int code) {
  switch (id) {
    // IsDialogMessage sends Enter as IDOK; on Finishing it quits only if Quit is enabled,
    // elsewhere it acts as Next if Next is enabled.
    case IDOK:  // Enter: the page's default button
      if (page_ == Page::Finishing) {
        if (IsWindowEnabled(item(kQuit))) DestroyWindow(hwnd_);
      } else if (IsWindowEnabled(item(kNext))) {
        next();
      }
      break;
    case kNext:
      if (code == BN_CLICKED) next();
      break;
    case kBack:
      // backPage gets the program number so Back returns along that program's route.
      if (code == BN_CLICKED) show(backPage(page_, importer_.mailer));
      break;
    case kRestart:
      // Restart goes to the page that backPage gives for Finishing, keeping the current program.
      if (code == BN_CLICKED) show(backPage(Page::Finishing, importer_.mailer));
      break;
    case kCancel:
    case kQuit:
      // During the import a request only sets the flag; finish destroys the window once the run
      // returns.
      if (importing_) {
        cancelled_ = true;
      } else {
        DestroyWindow(hwnd_);
      }
      break;
    case kHelp: {
      const std::string file = programDir() + "\\qlimport.hlp";
      // The page's help topic is opened by keyword in qlimport.hlp next to the executable.
      WinHelpA(hwnd_, file.c_str(), HELP_KEY, reinterpret_cast<ULONG_PTR>(helpTopic(page_)));
      break;
    }
    case kMailerList:
      if (code == LBN_SELCHANGE) updateNext();
      // A double click acts as Next; chooseMailer returns early if nothing is selected.
      if (code == LBN_DBLCLK) next();
      break;
    case kProfileList:
      if (code == LBN_SELCHANGE) fillServers();
      break;
    case kServerList:
      if (code == LBN_SELCHANGE) updateNext();
      break;
    case kIdentityList:
      if (code == CBN_SELCHANGE) fillIdentityFolders();
      break;
    case kAccountList:
      if (code == CBN_SELCHANGE) fillProgramTree();
      break;
    case kEudoraFolder: chooseEudoraDirectory(); break;
    case kManualMailbox: chooseMailboxManually(); break;
    case kMboxBrowse: browseFiles(false); break;
    case kFilesBrowse: browseFiles(true); break;
    case kMboxFile:
    case kFiles:
      if (code == EN_CHANGE) updateNext();
      break;
    case kNewFolder: newFolder(); break;
    default: break;
  }
}

LRESULT Wizard::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND: command(LOWORD(wp), HIWORD(wp)); return 0;
    case WM_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(lp);
      // Both the ANSI and the wide form of the change notification are handled.
      if (h->code == TVN_SELCHANGEDA || h->code == TVN_SELCHANGEDW) {
        if (h->idFrom == kSourceTree) sourceNodeChosen();
        if (h->idFrom == kOutlookTree) {
          const OutlookChoice choice = outlook_.chosen(item(kOutlookTree));
          // The Outlook choice becomes the source; a node without mail gives an empty source and
          // its shown text.
          importer_.source = choice.source;
          SetDlgItemTextA(hwnd_, kOutlookPath, choice.shown.c_str());
          updateNext();
        }
        if (h->idFrom == kClientTree) updateNext();
      }
      return 0;
    }
    case WM_CLOSE:
      // Closing during an import is postponed: the flag ends the run, and finish destroys the
      // window afterwards.
      if (importing_) {
        cancelled_ = true;
        return 0;
      }
      DestroyWindow(hwnd_);
      return 0;
    // Ends loop() through WM_QUIT.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd_, msg, wp, lp);
  }
}

LRESULT CALLBACK Wizard::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // CreateWindowExA passes this as lpParam, and WM_NCCREATE delivers it. It is stored in the
    // window's user data and hwnd_ is set, so handle() can work from then on.
    auto* self = static_cast<Wizard*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Wizard*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Messages before WM_NCCREATE find no pointer and go to the default procedure.
  return self ? self->handle(msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

bool Wizard::create() {
  ql::win::loadCommonControls(ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES);
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "QuilloImportWizard";
  RegisterClassA(&wc);

  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  font_ = CreateFontIndirectA(&metrics.lfMessageFont);
  LOGFONTA bold = metrics.lfMessageFont;
  bold.lfWeight = FW_BOLD;
  // The heading font is 5/4 the message font's height; a negative height keeps its sign, e.g. -12
  // becomes -15.
  bold.lfHeight = bold.lfHeight * 5 / 4;
  bold_ = CreateFontIndirectA(&bold);

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT r{0, 0, kWidth, kHeight};
  // The window is sized from the client area, so the client area is exactly kWidth by kHeight.
  AdjustWindowRect(&r, style, FALSE);
  const int w = r.right - r.left, h = r.bottom - r.top;
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // The window is centred in the work area.
  const int x = work.left + (work.right - work.left - w) / 2, y = work.top + (work.bottom - work.top - h) / 2;
  // WS_EX_CONTROLPARENT lets IsDialogMessage tab through the child controls of this plain window.
  if (!CreateWindowExA(WS_EX_CONTROLPARENT, wc.lpszClassName, ql::utf8ToAnsi(kCaption).c_str(), style, x, y, w, h, nullptr, nullptr, instance_, this))
    return false;
  buildControls();
  show(Page::BeforeWelcome);
  return true;
}

int Wizard::loop() {
  MSG msg;
  // The loop ends on WM_QUIT (0) or an error (-1).
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageA(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // The fonts and state images are freed only after the window and its controls are gone; the
  // Outlook image list goes with outlook_.
  if (nodePictures_) ImageList_Destroy(nodePictures_);
  if (font_) DeleteObject(font_);
  if (bold_) DeleteObject(bold_);
  return 0;
}

// Status texts of the scripted import, one a line.
class ScriptHost : public ImportHost {
 public:
  // Holds a reference to the caller's report, which must outlive the host.
  explicit ScriptHost(std::string& report) : report_(report) {}
  void status(const std::string& text) override { report_ += text + "\r\n"; }
  void progress(int) override {}
  // Returning false means the scripted run is never cancelled.
  bool letMessagesThrough() override { return false; }
  void folderFailed(const std::string& text) override { report_ += text + "\r\n"; }

 private:
  std::string& report_;
};

}  // namespace

int runWizard(HINSTANCE instance, int show) {
  // The apartment is declared before the wizard, so the wizard and its connection are destroyed
  // while COM is still set up.
  ql::win::com::ComApartment apartment;
  Wizard wizard(instance);
  // the window exists before the start steps: Connect is given its handle
  if (!wizard.create()) return 1;
  if (!wizard.startSteps()) return 1;
  wizard.showFirst(show);
  return wizard.loop();
}

// Exit codes: 2 when the connection cannot be set up or an exception escapes, 1 when the import
// does not succeed, 0 on success.
int runScripted(int mailer, const std::string& source, int folder, int direction, std::string& report) {
  try {
    // Declared before the connection, so it is destroyed after it.
    ql::win::com::ComApartment apartment;
    std::unique_ptr<QuilloConnection> connection;
    try {
      connection = std::make_unique<QuilloConnection>();
    } catch (const std::exception&) {
      report += std::string(kNotInstalled) + "\r\n";
      return 2;
    }
    if (connection->isClientRunning()) {
      report += std::string(kClientRuns) + "\r\n";
      return 2;
    }
    // Here both -1 and 0 from connect count as failure, and the connection's error text is
    // reported.
    if (connection->connect(nullptr, programDir()) <= 0) {
      report += connection->errorText() + "\r\n";
      return 2;
    }
    Importer importer;
    importer.mailer = mailer;
    // No page steps run here: the source goes to the import as given, so its files are not checked
    // beforehand.
    importer.source = source;
    importer.destination = folder;
    importer.direction = direction;
    ScriptHost host(report);
    const ImportOutcome outcome = importer.run(*connection, host);
    // The counts of stored and failed mails end the report in every completed run.
    report += "stored " + std::to_string(outcome.stored) + ", failed " + std::to_string(outcome.failed) + "\r\n";
    return outcome.succeeded() ? 0 : 1;
  } catch (const std::exception& e) {
    report += std::string(e.what()) + "\r\n";
    return 2;
  }
}

}  // namespace ql::importer::wizard
