#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/file_steps.h"
#include "base/system_error.h"

namespace ql::detail {

std::string moveReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : errnoText(errno);
}

std::string deleteIfThere(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return errnoText(errno);
}

bool plainFileNamesIn(const std::string& dir, std::vector<std::string>& names, std::string& errorText) {
  names.clear();
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    errorText = errnoText(errno);
    return false;
  }
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::stat((prefix + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(d);
  return true;
}

}  // namespace ql::detail
