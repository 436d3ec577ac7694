#include "mapi/copy_names.h"

namespace ql::mapi {

std::string fileNamePart(std::string_view path) {
  auto cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string freeCopyName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  // Copies are deleted by the main program after use: thousands left over means something is
  // wrong, and a call must not search for ever.
  for (int n = 0; n < 100000; ++n) {
    std::string candidate = std::to_string(n) + "_" + name;
    if (!taken(candidate)) return candidate;
  }
  return {};
}

}  // namespace ql::mapi
