/*
 * Test helpers around a throwaway installation. Installation makes a program folder below the
 * temporary folder, copies the built QLMAPI.dll and a test program as quillo.exe, and registers
 * them under HKLM; its destructor removes the folder and the key again. Tests read the log through
 * logMessages, and read through waitForStart what each start of quillo.exe left in records\<n>\.
 * loadExports fetches a module's exports, and BoxAnswerer closes an expected message box from a
 * second thread so the call showing it can return.
 */
#include "mapi/tests/mapi_test_support_win.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "win/registry_win.h"
#include "win/testing/window_testing_win.h"

namespace ql::mapi::testing {

// A file that cannot be opened gives an empty text.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out);
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> scriptFiles() {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  std::vector<std::string> out;
  // A name must be longer than 7 characters, so that "qls" and ".tmp" enclose at least one
  // character; both ends are compared without case.
  for (const std::string& name : filesIn(temp))
    if (name.size() > 7 && _strnicmp(name.c_str(), "qls", 3) == 0 &&
        _stricmp(name.c_str() + name.size() - 4, ".tmp") == 0)
      out.push_back(name);
  return out;
}

namespace {

std::string binFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  // Everything up to and including the last backslash of the running test program's path.
  return p.substr(0, p.find_last_of('\\') + 1);
}

// Depth first: subfolders are emptied and removed before the folder itself, since RemoveDirectoryA
// removes only an empty folder.
void removeTree(const std::string& folder) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(folder + name + "\\");
      else DeleteFileA((folder + name).c_str());
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

const win::RegistryKey& quilloKey() {
  static const win::RegistryKey key(4, "\\SOFTWARE\\Clients\\Mail\\Quillo");
  return key;
}

}  // namespace

Installation::Installation(std::optional<std::string> debug, const std::string& folderSuffix) {
  folder_ = win::testing::makeTempFolder("qlmapi");
  if (!folderSuffix.empty()) {
    // parents of a long folder, one level at a time
    std::string path = folder_;
    // Example: the suffix "a\b" creates folder_ + "a\" and then folder_ + "a\b\". A suffix ending
    // in a backslash adds no empty level.
    for (std::size_t at = 0; at < folderSuffix.size();) {
      std::size_t end = folderSuffix.find('\\', at);
      path += folderSuffix.substr(at, end - at) + "\\";
      CreateDirectoryA(path.c_str(), nullptr);
      at = end == std::string::npos ? folderSuffix.size() : end + 1;
    }
    folder_ = path;
  }
  CopyFileA((binFolder() + "QLMAPI.dll").c_str(), dllPath().c_str(), FALSE);
  CopyFileA((binFolder() + "quillo_standin.exe").c_str(), (folder_ + "quillo.exe").c_str(), FALSE);
  // the default mail client of the prefix, as Wine's mapi32.dll looks it up
  win::RegistryKey(4, "\\Software\\Clients\\Mail").setText("", "Quillo");
  // Clearing the key first drops values written by an earlier test, so a debug of nullopt really
  // leaves "Debug" unset.
  quilloKey().removeTree();
  quilloKey().setText("DLLPath", dllPath());
  if (debug) quilloKey().setText("Debug", *debug);
}

Installation::~Installation() {
  quilloKey().removeTree();
  // the first folder below the temporary folder
  std::string top = folder_;
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  std::size_t cut = top.find('\\', n);
  removeTree(cut == std::string::npos ? top : top.substr(0, cut + 1));
}

void Installation::setDebugNumber(DWORD number) const { quilloKey().setNumber("Debug", number); }
void Installation::removeMainProgram() const { DeleteFileA((folder_ + "quillo.exe").c_str()); }

std::vector<std::string> Installation::logMessages() const {
  // German locale: short date "13.12.2026", long time "09:30:00"
  static const std::regex line(R"(^\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}: (.*)$)");
  std::vector<std::string> out;
  std::string text = logText();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::smatch m;
    std::string l = text.substr(pos, end - pos);
    // A line without the stamp is kept as "MALFORMED: " plus the line rather than dropped. The CR
    // LF after the last line leaves pos at the end, so no empty entry is added.
    out.push_back(std::regex_match(l, m, line) ? m[1].str() : "MALFORMED: " + l);
    pos = end + 2;
  }
  return out;
}

std::optional<Installation::Start> Installation::waitForStart(int n, DWORD timeoutMs) const {
  std::string record = folder_ + "records\\" + std::to_string(n) + "\\";
  // Polls every 50 ms for the done marker. waited counts the sleeps, not real elapsed time.
  for (DWORD waited = 0; !exists(record + "done"); waited += 50) {
    if (waited >= timeoutMs) return std::nullopt;
    Sleep(50);
  }
  Start s;
  s.args = readFile(record + "args.txt");
  s.script = readFile(record + "script");
  s.attachmentInfo = readFile(record + "attachments.txt");
  // Copies are read as attach1, attach2 and so on, and the first missing number ends the list.
  for (int i = 1; exists(record + "attach" + std::to_string(i)); ++i)
    s.attachments.push_back(readFile(record + "attach" + std::to_string(i)));
  return s;
}

bool Exports::complete() const {
  return logon && logoff && sendMail && sendMailW && sendDocuments && findNext && readMail && saveMail &&
         deleteMail && freeBuffer && address && details && resolveName;
}

Exports loadExports(const std::string& module) {
  Exports e;
  e.module = LoadLibraryA(module.c_str());
  // When the module does not load, every pointer stays null and complete() is false.
  if (!e.module) return e;
  auto get = [&](auto& field, const char* name) {
    // The cast through void* turns GetProcAddress's result into each field's own pointer type. A
    // missing export leaves its field null, which complete() reports.
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(
        reinterpret_cast<void*>(GetProcAddress(e.module, name)));
  };
  get(e.logon, "MAPILogon");
  get(e.logoff, "MAPILogoff");
  get(e.sendMail, "MAPISendMail");
  get(e.sendMailW, "MAPISendMailW");
  get(e.sendDocuments, "MAPISendDocuments");
  get(e.findNext, "MAPIFindNext");
  get(e.readMail, "MAPIReadMail");
  get(e.saveMail, "MAPISaveMail");
  get(e.deleteMail, "MAPIDeleteMail");
  get(e.freeBuffer, "MAPIFreeBuffer");
  get(e.address, "MAPIAddress");
  get(e.details, "MAPIDetails");
  get(e.resolveName, "MAPIResolveName");
  return e;
}

struct BoxAnswerer::State {
  std::optional<ShownBox> box;
  std::thread thread;
};

BoxAnswerer::BoxAnswerer(const std::string& title, std::function<void(HWND)> beforeOk) : state_(new State) {
  state_->thread = std::thread([this, title, beforeOk] {
    // Waits up to 15 s for a dialog-class window (#32770) with this title. If none comes, the
    // thread ends and box() gives nothing.
    HWND box = win::testing::waitForWindow(title, 15000, "#32770");
    if (!box) return;
    ShownBox shown{win::testing::windowText(box), ""};
    // The box text is the texts of all Static children joined with no separator.
    for (const std::string& t : win::testing::childTexts(box, "Static")) shown.text += t;
    // Written on this thread and read only after a join, in box() or in the destructor.
    state_->box = shown;
    if (beforeOk) beforeOk(box);
    win::testing::pressButton(box, IDOK);
  });
}

BoxAnswerer::~BoxAnswerer() {
  if (state_->thread.joinable()) state_->thread.join();
  delete state_;
}

std::optional<ShownBox> BoxAnswerer::box() {
  if (state_->thread.joinable()) state_->thread.join();
  return state_->box;
}

}  // namespace ql::mapi::testing
