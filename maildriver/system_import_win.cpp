#include <windows.h>

#include "maildriver/system_import.h"

namespace ql::mail {
namespace {

// The file-name part of the system's short path; empty when the system keeps none.
std::string shortNameOf(const std::string& path) {
  char buffer[MAX_PATH] = {};
  const DWORD n = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::string shortPath(buffer, n);
  return shortPath.substr(shortPath.find_last_of("\\/") + 1);
}

// Listed through the ANSI calls, so that names compare in the code page the client uses.
std::vector<std::string> listFiles(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

}  // namespace

ImportOutcome importMailOnThisSystem(const ImportRequest& request) {
  SystemClock clock;
  SeededRandom random;
  return importMail(request, ImportEnvironment{clock, random, shortNameOf, listFiles});
}

}  // namespace ql::mail
