// Stand-in for memshow.exe, the reminder pop-up that Memora starts: tests copy it into the
// program folder's "Plugins" folder. Beside itself it writes
//   memshow.cmdline  its command line,
//   memshow.records  every record Memora sends (dwData 201): its byte count as 8 hex digits,
//                    then the bytes exactly as they came.
// It reports its start to the window named on its command line (dwData 200). After each record
// it hands back the bytes of "memshow.handback" (dwData 202) and deletes that file, and asks
// for Memora's window (dwData 203) when "memshow.askwindow" is there. With "memshow.silent"
// beside it, it never reports its start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_folder;
HWND g_memora = nullptr;

std::string readAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

void append(const std::string& name, const std::string& bytes) {
  if (std::FILE* f = std::fopen((g_folder + name).c_str(), "ab")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

void sendData(HWND self, ULONG_PTR code, const std::string& bytes) {
  COPYDATASTRUCT cd{};
  cd.dwData = code;
  cd.cbData = static_cast<DWORD>(bytes.size());
  cd.lpData = const_cast<char*>(bytes.data());
  SendMessageA(g_memora, WM_COPYDATA, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(&cd));
}

LRESULT CALLBACK windowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cd->dwData == 201) {
      char size[16];
      std::snprintf(size, sizeof size, "%08lx", static_cast<unsigned long>(cd->cbData));
      append("memshow.records", std::string(size) + std::string(static_cast<const char*>(cd->lpData), cd->cbData));
      // answered after Memora's send has returned, as a pop-up would
      PostMessageA(w, WM_APP, 0, 0);
    }
    return TRUE;
  }
  if (msg == WM_APP) {
    const std::string back = g_folder + "memshow.handback";
    const std::string bytes = readAll(back);
    if (!bytes.empty()) {
      DeleteFileA(back.c_str());
      sendData(w, 202, bytes + '\0');
    }
    if (GetFileAttributesA((g_folder + "memshow.askwindow").c_str()) != INVALID_FILE_ATTRIBUTES) sendData(w, 203, "");
    return 0;
  }
  if (msg == WM_DESTROY) {
    RemovePropA(w, "quillo_wndprop_memora_show");
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  g_folder = path;
  g_folder.resize(g_folder.rfind('\\') + 1);
  const std::string line = GetCommandLineA();
  append("memshow.cmdline", line);
  // "MEMSHOW;" window ";" ...
  const auto at = line.find("MEMSHOW;");
  if (at == std::string::npos) return 2;
  g_memora = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoull(line.c_str() + at + 8, nullptr, 10)));

  WNDCLASSA wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "memshow_standin";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, wc.lpszClassName, "memshow", WS_OVERLAPPED, 0, 0, 100, 50, nullptr, nullptr, instance,
                           nullptr);
  SetPropA(w, "quillo_wndprop_memora_show", reinterpret_cast<HANDLE>(1));
  if (GetFileAttributesA((g_folder + "memshow.silent").c_str()) == INVALID_FILE_ATTRIBUTES)
    sendData(w, 200, std::string(1, '\0'));
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
