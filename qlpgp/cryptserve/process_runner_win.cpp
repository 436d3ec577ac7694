#include "qlpgp/cryptserve/process_runner_win.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/system_error.h"

namespace ql::cryptserve {
namespace {

struct Handle {
  HANDLE h = nullptr;
  ~Handle() { close(); }
  void close() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

std::string lastError() { return systemErrorText(static_cast<int>(GetLastError())); }

}  // namespace

ProcessResult WinProcessRunner::run(const std::string& program,
                                    const std::function<std::vector<std::string>(const std::string& fd)>& arguments,
                                    const Secret* passphrase, const std::string& stdoutFile) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle pipeRead, pipeWrite, out, null;
  std::string fd;
  if (passphrase) {
    if (!CreatePipe(&pipeRead.h, &pipeWrite.h, &inherit, 0)) {
      result.error = lastError();
      return result;
    }
    SetHandleInformation(pipeWrite.h, HANDLE_FLAG_INHERIT, 0);
    // a passphrase is far below the pipe's buffer, so it goes in before the child starts
    std::string line = passphrase->text() + "\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(pipeWrite.h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    wipe(line.data(), line.size());
    pipeWrite.close();
    if (!ok) {
      result.error = lastError();
      return result;
    }
    fd = std::to_string(reinterpret_cast<std::uintptr_t>(pipeRead.h));
  }
  null.h = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
  if (!stdoutFile.empty()) {
    // the child's copy of the handle may outlive it briefly (Wine's console host): share all
    out.h = CreateFileA(stdoutFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        &inherit, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out.h == INVALID_HANDLE_VALUE) {
      result.error = lastError();
      return result;
    }
  }
  std::string line = windowsCommandLine(program, arguments(fd));
  STARTUPINFOEXA si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = null.h;
  si.StartupInfo.hStdOutput = out.h ? out.h : null.h;
  si.StartupInfo.hStdError = null.h;
  // gpg inherits these handles and no other inheritable one the host process may hold
  // (each handle once: the system refuses a list with repeats)
  std::vector<HANDLE> inherited = {null.h};
  if (out.h) inherited.push_back(out.h);
  if (pipeRead.h) inherited.push_back(pipeRead.h);
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listBytes(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
  const bool listed = InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                                inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  if (listed) si.lpAttributeList = list;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, nullptr,
                                      &si.StartupInfo, &pi);
  if (listed) DeleteProcThreadAttributeList(list);
  if (!started) {
    result.error = lastError();
    return result;
  }
  // the child holds its own copies now
  pipeRead.close();
  out.close();
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  result.started = true;
  result.exitCode = static_cast<int>(code);
  return result;
}

}  // namespace ql::cryptserve
