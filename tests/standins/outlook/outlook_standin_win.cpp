// Stands in for Outlook's automation server as the importer reaches it late-bound: the
// application, its "MAPI" namespace, folder collections, folders, item lists and items, over a
// fixture file named by QL_OUTLOOK_FIXTURE (UTF-8, one entry a line, fields split by tabs):
//   folder <depth> <entry ID> <default item type> <name> [Fail=<Name>]
//   item <class> <Name>=<value> ...      (belongs to the folder above; "\n" in a value is a line
//                                         break, CreationTime is an automation date, Fail=<Name>
//                                         makes reading that property fail)
// Every member call is appended to "<fixture>.log" as "Object.Member(arguments)", and
// "<fixture>.live" always holds the number of objects alive, so tests see what was released.
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "outlookstandin.h"
#include "win/com/bstr_win.h"
#include "win/com/dispatch_object_win.h"
#include "win/com/server_win.h"

namespace {

struct Item {
  int cls = 43;
  std::map<std::string, std::string> values;  // by member name
  double created = 0;
  std::string failing;
};

struct Folder {
  std::string name, entryId, failing;
  int type = 0;
  std::vector<int> children;
  std::vector<Item> items;
};

struct Store {
  std::string fixture;
  std::vector<Folder> folders;
  std::vector<int> top;
};

std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == by)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::string unescape(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += v[i];
    }
  }
  return out;
}

std::shared_ptr<Store> loadStore() {
  char path[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableA("QL_OUTLOOK_FIXTURE", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  const auto read = ql::readWholeFile(path);
  if (!read.ok) return nullptr;
  auto store = std::make_shared<Store>();
  store->fixture = path;
  std::vector<int> lastAtDepth;
  for (std::string line : split(read.bytes, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto f = split(line, '\t');
    if (f[0] == "folder" && f.size() >= 5) {
      const auto depth = static_cast<std::size_t>(std::atoi(f[1].c_str()));
      Folder folder;
      folder.entryId = f[2];
      folder.type = std::atoi(f[3].c_str());
      folder.name = f[4];
      if (f.size() >= 6 && f[5].rfind("Fail=", 0) == 0) folder.failing = f[5].substr(5);
      const int index = static_cast<int>(store->folders.size());
      store->folders.push_back(folder);
      if (depth == 0)
        store->top.push_back(index);
      else if (depth <= lastAtDepth.size())
        store->folders[lastAtDepth[depth - 1]].children.push_back(index);
      lastAtDepth.resize(depth);
      lastAtDepth.push_back(index);
    } else if (f[0] == "item" && f.size() >= 2 && !store->folders.empty()) {
      Item item;
      item.cls = std::atoi(f[1].c_str());
      for (std::size_t i = 2; i < f.size(); ++i) {
        const auto eq = f[i].find('=');
        if (eq == std::string::npos) continue;
        const std::string name = f[i].substr(0, eq), value = unescape(f[i].substr(eq + 1));
        if (name == "CreationTime")
          item.created = std::atof(value.c_str());
        else if (name == "Fail")
          item.failing = value;
        else
          item.values[name] = value;
      }
      store->folders.back().items.push_back(item);
    }
  }
  return store;
}

std::atomic<long> alive{0};

void appendTo(const std::string& file, const std::string& text, const char* mode) {
  if (FILE* f = std::fopen(file.c_str(), mode)) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

const char* const kMembers[] = {"GetNameSpace", "Folders", "GetFolderFromID", "Count", "Item", "EntryID", "Name",
                                "DefaultItemType", "Items", "Class", "SenderName", "To", "CC", "BCC", "Subject",
                                "CreationTime", "ReplyRecipientNames", "HTMLBody", "Body"};
constexpr int kMemberCount = sizeof kMembers / sizeof kMembers[0];

enum class Kind { Application, NameSpace, Folders, Folder, Items, Item };
const char* kindName(Kind k) {
  static const char* const names[] = {"Application", "NameSpace", "Folders", "Folder", "Items", "Item"};
  return names[static_cast<int>(k)];
}

class OlObject : public IDispatch {
 public:
  OlObject(Kind kind, std::shared_ptr<Store> store, int folder = -1, int item = -1)
      : kind_(kind), store_(std::move(store)), folder_(folder), item_(item) {
    ++ql::win::com::liveObjects;  // keeps the DLL loaded
    changed(++alive);
  }
  virtual ~OlObject() {
    changed(--alive);
    --ql::win::com::liveObjects;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  // Member names as Outlook takes them: regardless of case.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (int m = 0; m < kMemberCount; ++m) {
      const std::wstring wide(kMembers[m], kMembers[m] + std::char_traits<char>::length(kMembers[m]));
      if (_wcsicmp(names[0], wide.c_str()) == 0) ids[0] = m + 1;
    }
    return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id < 1 || id > kMemberCount) return DISP_E_MEMBERNOTFOUND;
    const std::string member = kMembers[id - 1];
    // the arguments, first argument first
    std::vector<VARIANT> args;
    const UINT n = params ? params->cArgs : 0;
    for (UINT i = 0; i < n; ++i) args.push_back(params->rgvarg[n - 1 - i]);
    std::string shown;
    for (auto& a : args) {
      VARIANT t;
      VariantInit(&t);
      if (SUCCEEDED(VariantChangeType(&t, &a, 0, VT_BSTR))) shown += (shown.empty() ? "" : ",") + ql::win::com::toAnsi(t.bstrVal, CP_UTF8);
      VariantClear(&t);
    }
    appendTo(store_->fixture + ".log", std::string(kindName(kind_)) + "." + member + (n ? "(" + shown + ")" : "") + "\r\n", "ab");
    VARIANT out;
    VariantInit(&out);
    const HRESULT hr = answer(member, args, out);
    if (FAILED(hr)) {
      VariantClear(&out);
      return hr;
    }
    if (result)
      *result = out;
    else
      VariantClear(&out);
    return S_OK;
  }

 private:
  static void changed(long count) {
    if (const auto store = fixturePath(); !store.empty()) appendTo(store + ".live", std::to_string(count), "wb");
  }
  static std::string fixturePath() {
    char path[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("QL_OUTLOOK_FIXTURE", path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
  }
  static bool longArg(const std::vector<VARIANT>& args, LONG& value) {
    if (args.size() != 1) return false;
    VARIANT t;
    VariantInit(&t);
    VARIANT a = args[0];
    if (FAILED(VariantChangeType(&t, &a, 0, VT_I4))) return false;
    value = t.lVal;
    return true;
  }
  static bool textArg(const std::vector<VARIANT>& args, std::string& value) {
    if (args.size() != 1) return false;
    VARIANT t;
    VariantInit(&t);
    VARIANT a = args[0];
    if (FAILED(VariantChangeType(&t, &a, 0, VT_BSTR))) return false;
    value = ql::win::com::toAnsi(t.bstrVal, CP_UTF8);
    VariantClear(&t);
    return true;
  }
  static void text(VARIANT& out, const std::string& utf8) {
    out.vt = VT_BSTR;
    out.bstrVal = ql::win::com::toBstr(utf8, CP_UTF8);
  }
  static void number(VARIANT& out, LONG value) {
    out.vt = VT_I4;
    out.lVal = value;
  }
  void object(VARIANT& out, Kind kind, int folder = -1, int item = -1) {
    out.vt = VT_DISPATCH;
    out.pdispVal = new OlObject(kind, store_, folder, item);
  }
  const std::vector<int>& folderList() const { return folder_ < 0 ? store_->top : store_->folders[folder_].children; }

  HRESULT answer(const std::string& member, const std::vector<VARIANT>& args, VARIANT& out) {
    LONG index = 0;
    std::string value;
    switch (kind_) {
      case Kind::Application:
        if (member == "GetNameSpace" && textArg(args, value) && value == "MAPI") return object(out, Kind::NameSpace), S_OK;
        break;
      case Kind::NameSpace:
        if (member == "Folders" && args.empty()) return object(out, Kind::Folders), S_OK;
        if (member == "GetFolderFromID" && textArg(args, value)) {
          for (std::size_t i = 0; i < store_->folders.size(); ++i)
            if (!value.empty() && store_->folders[i].entryId == value) return object(out, Kind::Folder, static_cast<int>(i)), S_OK;
          return MAPI_E_NOT_FOUND_STANDIN;
        }
        break;
      case Kind::Folders:
        if (member == "Count" && args.empty()) return number(out, static_cast<LONG>(folderList().size())), S_OK;
        if (member == "Item" && longArg(args, index)) {
          if (index < 1 || index > static_cast<LONG>(folderList().size())) return DISP_E_BADINDEX;
          return object(out, Kind::Folder, folderList()[index - 1]), S_OK;
        }
        break;
      case Kind::Folder: {
        const Folder& f = store_->folders[folder_];
        if (member == f.failing) return E_FAIL;
        if (member == "EntryID" && args.empty()) return text(out, f.entryId), S_OK;
        if (member == "Name" && args.empty()) return text(out, f.name), S_OK;
        if (member == "DefaultItemType" && args.empty()) return number(out, f.type), S_OK;
        if (member == "Folders" && args.empty()) return object(out, Kind::Folders, folder_), S_OK;
        if (member == "Items" && args.empty()) return object(out, Kind::Items, folder_), S_OK;
        if (member == "Items" && longArg(args, index)) {
          if (index < 1 || index > static_cast<LONG>(f.items.size())) return DISP_E_BADINDEX;
          return object(out, Kind::Item, folder_, index - 1), S_OK;
        }
        break;
      }
      case Kind::Items: {
        const Folder& f = store_->folders[folder_];
        if (member == "Count" && args.empty()) return number(out, static_cast<LONG>(f.items.size())), S_OK;
        if (member == "Item" && longArg(args, index)) {
          if (index < 1 || index > static_cast<LONG>(f.items.size())) return DISP_E_BADINDEX;
          return object(out, Kind::Item, folder_, index - 1), S_OK;
        }
        break;
      }
      case Kind::Item: {
        const Item& it = store_->folders[folder_].items[item_];
        if (!args.empty()) break;
        if (member == it.failing) return E_FAIL;
        if (member == "Class") return number(out, it.cls), S_OK;
        if (member == "CreationTime") {
          out.vt = VT_DATE;
          out.date = it.created;
          return S_OK;
        }
        static const char* const kTexts[] = {"EntryID", "SenderName", "To", "CC", "BCC", "Subject",
                                             "ReplyRecipientNames", "HTMLBody", "Body"};
        for (const char* t : kTexts)
          if (member == t) {
            const auto found = it.values.find(member);
            return text(out, found == it.values.end() ? std::string() : found->second), S_OK;
          }
        break;
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // what Outlook answers for an entry ID it does not know
  static constexpr HRESULT MAPI_E_NOT_FOUND_STANDIN = static_cast<HRESULT>(0x8004010F);

  std::atomic<long> refs_{1};
  Kind kind_;
  std::shared_ptr<Store> store_;
  int folder_, item_;
};

HRESULT createObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_Application)) return CLASS_E_CLASSNOTAVAILABLE;
  auto store = loadStore();
  if (!store) return CO_E_SERVER_EXEC_FAILURE;  // no Outlook profile to open
  auto* app = new OlObject(Kind::Application, store);
  const HRESULT hr = app->QueryInterface(iid, out);
  app->Release();
  return hr;
}

const ql::win::com::ClassEntry kClasses[] = {{&CLSID_Application, "Application"}};
const ql::win::com::ServerDescription kServer{"Outlook", kClasses, createObject, &LIBID_OutlookStandin};

}  // namespace

QL_COM_SERVER_ENTRY_POINTS(kServer)
