/*
 * Lists a directory with opendir and readdir, classifies each entry by calling stat on its full
 * path, and returns the entries sorted by name.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "importer/folder_listing.h"

namespace ql::importer {

std::vector<DirEntry> listDirectory(const std::string& dir) {
  std::vector<DirEntry> entries;
  DIR* d = opendir(dir.c_str());
  if (!d) return entries;
  std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    // stat follows symbolic links, so a link to a directory counts as one; a failing stat counts
    // as a file.
    bool isDir = stat((prefix + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entries.push_back({name, isDir});
  }
  closedir(d);
  // Byte-wise order: "Z" sorts before "a".
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace ql::importer
