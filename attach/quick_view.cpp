#include "attach/quick_view.h"

namespace ql::attach {

std::string viewerParameters(std::int64_t auxWindow, std::string_view filePath) {
  const std::string aux = std::to_string(auxWindow);
  return ";-1;0;" + aux + ";" + aux + ";" + std::string(filePath) + ";1;";
}

std::string viewerProgram(std::string_view progDir) { return std::string(progDir) + "plugins\\qlqview.exe"; }

std::string viewerArguments(std::string_view parameterFile) {
  return "\"" + std::string(kViewerWord) + ";" + std::string(parameterFile) + ";\"";
}

}  // namespace ql::attach
