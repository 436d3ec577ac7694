// The stand-in of the client's connection class cQuilloConnect: its folders live in a store
// folder (named by QL_CONNECT_STORE, else "Store" in the program folder Connect is given) with
// the folder list "folders.txt"; ImportFile stores each hand-over file through qlmimp32.dll's
// ImportMail into the chosen folder's directory. The client counts as running while the store
// holds a file "client.running".
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/ansi.h"
#include "base/files.h"
#include "quilloconnect.h"
#include "tests/standins/connect/folder_list.h"
#include "win/com/dispatch_object_win.h"
#include "win/com/server_win.h"

namespace {

using ql::standin::ClientFolder;
using ql::win::com::assignBstr;
using ql::win::com::DispatchObject;
using ql::win::com::toAnsi;

using FlatImportMail = LONG(WINAPI*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                     LONG, const char*, const char*, char*);

std::string hex(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

std::string environment(const char* name) {
  char buffer[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string thisFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(ql::win::com::thisModule(), path, MAX_PATH);
  std::string p(path, n);
  return p.substr(0, p.find_last_of('\\') + 1);
}

class Connection : public DispatchObject<_cQuilloConnect> {
 public:
  ~Connection() override {
    if (driver_) FreeLibrary(driver_);
  }

  HRESULT STDMETHODCALLTYPE Connect(LONG, BSTR programDir, LONG* result) override {
    if (!result) return E_POINTER;
    store_ = environment("QL_CONNECT_STORE");
    if (store_.empty()) store_ = withSeparator(toAnsi(programDir)) + "Store";
    store_ = withSeparator(store_);
    CreateDirectoryA(store_.c_str(), nullptr);
    CreateDirectoryA((store_ + "Attach").c_str(), nullptr);
    if (!ql::pathExists(store_ + "folders.txt")) save(ql::standin::initialFolders());
    folders_ = ql::standin::parseFolderList(ql::readWholeFile(store_ + "folders.txt").bytes);
    for (const auto& f : folders_) CreateDirectoryA((store_ + f.dir).c_str(), nullptr);
    if (folders_.empty()) return fail(result, 0, "Die Ordnerliste von Quillo ist leer oder nicht lesbar.");
    connected_ = true;
    *result = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetFolder(LONG number, LONG* level, BSTR* name) override {
    if (!level || !name) return E_POINTER;
    if (number < 1 || number > static_cast<LONG>(folders_.size())) return E_INVALIDARG;
    *level = folders_[number - 1].level;
    assignBstr(name, folders_[number - 1].name);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE AddFolder(LONG parent, BSTR name, LONG* number, LONG* result) override {
    if (!number || !result) return E_POINTER;
    const std::string text = toAnsi(name);
    if (!ql::standin::acceptableFolderName(text)) return fail(result, 0, "Ungültiger Ordnername.");
    const int added = ql::standin::addFolder(folders_, parent, text);
    if (added == 0) return fail(result, 0, "Übergeordneter Ordner nicht vorhanden.");
    CreateDirectoryA((store_ + folders_[added - 1].dir).c_str(), nullptr);
    const std::string error = save(folders_);
    if (!error.empty()) return fail(result, 0, error);
    *number = added;
    *result = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CheckFolderName(BSTR name, LONG* result) override {
    if (!result) return E_POINTER;
    *result = ql::standin::acceptableFolderName(toAnsi(name)) ? 1 : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE BeginImport(LONG folder, LONG* result) override {
    if (!result) return E_POINTER;
    if (!connected_) return fail(result, 0, "Keine Verbindung zu Quillo.");
    if (folder < 1 || folder > static_cast<LONG>(folders_.size())) return fail(result, 0, "Ordner nicht vorhanden.");
    if (!driver_) driver_ = LoadLibraryA((thisFolder() + "qlmimp32.dll").c_str());
    importMail_ = driver_ ? reinterpret_cast<FlatImportMail>(reinterpret_cast<void*>(GetProcAddress(driver_, "ImportMail")))
                          : nullptr;
    if (!importMail_) return fail(result, 0, "Der Import-Treiber qlmimp32.dll fehlt.");
    destination_ = folder;
    appendLog("BeginImport " + std::to_string(folder));
    *result = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE EndImport() override {
    appendLog("EndImport");
    destination_ = 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ImportFile(BSTR file, LONG direction, LONG* result) override {
    if (!result) return E_POINTER;
    if (destination_ == 0) return fail(result, 0, "Kein Import begonnen.");
    const std::string path = toAnsi(file);
    const std::string dest = store_ + folders_[destination_ - 1].dir + "\\";
    // a folder whose directory is gone refuses every mail: the whole folder failed
    const DWORD attributes = GetFileAttributesA(dest.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return fail(result, 0, "Der Ordner \"" + folders_[destination_ - 1].name + "\" ist nicht vorhanden.");
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::vector<char> buffer(1024, ' ');
    // Imported mails are old mails: stored as already read (AddState 2), whichever way they went;
    // the direction is kept in the call log.
    const LONG rc = importMail_(hex(path).c_str(), hex(store_).c_str(), hex(dest).c_str(), hex(store_ + "Attach\\").c_str(),
                                hex(temp).c_str(), hex("Import").c_str(), 2, nullptr,
                                hex("1").c_str(), buffer.data());
    const std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
    appendLog("ImportFile " + std::to_string(direction) + " " + (rc == 1 ? text : "-"));
    if (rc != 1) return fail(result, -1, text);
    *result = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE IsClientRunning(LONG* result) override {
    if (!result) return E_POINTER;
    const std::string store = store_.empty() ? withSeparator(environment("QL_CONNECT_STORE")) : store_;
    *result = store.size() > 1 && ql::pathExists(store + "client.running") ? 1 : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    assignBstr(result, error_);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetFolderCount(LONG* result) override {
    if (!result) return E_POINTER;
    *result = static_cast<LONG>(folders_.size());
    return S_OK;
  }

 private:
  // `text` is UTF-8 for our own texts; the driver's ANSI texts pass the conversion unchanged.
  HRESULT fail(LONG* result, LONG value, const std::string& text) {
    error_ = ql::utf8ToAnsi(text);
    *result = value;
    return S_OK;
  }
  std::string save(const std::vector<ClientFolder>& folders) {
    return ql::writeFileReplacing(store_ + "folders.txt", ql::standin::formatFolderList(folders));
  }
  // The calls as they came, for tests that check the order of BeginImport, ImportFile and EndImport.
  void appendLog(const std::string& line) {
    if (FILE* f = std::fopen((store_ + "calls.log").c_str(), "ab")) {
      std::fputs((line + "\r\n").c_str(), f);
      std::fclose(f);
    }
  }

  std::string store_, error_;
  std::vector<ClientFolder> folders_;
  bool connected_ = false;
  int destination_ = 0;
  HMODULE driver_ = nullptr;
  FlatImportMail importMail_ = nullptr;
};

HRESULT createObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_cQuilloConnect)) return CLASS_E_CLASSNOTAVAILABLE;
  return ql::win::com::createInstance<Connection>(iid, out);
}

const ql::win::com::ClassEntry kClasses[] = {{&CLSID_cQuilloConnect, "cQuilloConnect"}};
const ql::win::com::ServerDescription kServer{"QuilloConnect", kClasses, createObject, &LIBID_QuilloConnect};

}  // namespace

QL_COM_SERVER_ENTRY_POINTS(kServer)
