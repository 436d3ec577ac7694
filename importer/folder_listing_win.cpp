/*
 * Lists a directory with the narrow find calls on the pattern dir plus "*", takes the directory
 * flag from each entry's attributes, and sorts the result by name.
 */
#include <windows.h>

#include <algorithm>

#include "importer/folder_listing.h"

namespace ql::importer {

std::vector<DirEntry> listDirectory(const std::string& dir) {
  std::vector<DirEntry> entries;
  std::string prefix = dir.empty() || dir.back() == '\\' || dir.back() == '/' ? dir : dir + "\\";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((prefix + "*").c_str(), &data);
  // An unreadable or missing directory gives no entries.
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string name = data.cFileName;
    // continue in a do-while jumps to the loop test, so the next entry is still fetched.
    if (name == "." || name == "..") continue;
    entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(find, &data));
  FindClose(find);
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace ql::importer
