// Stand-in for the quick viewer qlqview, which the attachment picker starts and waits for.
// It appends its command line and then the content of its parameter file, each as one line, to
// "<its own path without .exe>.started", and ends once a file "<...>.end" appears (which it
// deletes), so that a test decides how long the picker has to wait.
#include <windows.h>

#include <string>

namespace {

std::string readAll(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(f);
  return out;
}

// The parameter file of "QLQVIEW32;<file>;", the argument quoted or not.
std::string parameterFileOf(std::string commandLine) {
  const std::string word = "QLQVIEW32;";
  auto at = commandLine.find(word);
  if (at == std::string::npos) return {};
  std::string rest = commandLine.substr(at + word.size());
  auto end = rest.find(';');
  return end == std::string::npos ? rest : rest.substr(0, end);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string base = path;
  if (auto dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  const std::string commandLine = GetCommandLineA();
  const std::string record = commandLine + "\r\n" + readAll(parameterFileOf(commandLine)) + "\r\n";
  HANDLE f = CreateFileA((base + ".started").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(f, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(f);
  const std::string end = base + ".end";
  // told to end, or given up after two minutes so that a failed test leaves nothing running
  for (int i = 0; i < 2400 && GetFileAttributesA(end.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  DeleteFileA(end.c_str());
  return 0;
}
