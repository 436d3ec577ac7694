#include "attach/quick_view.h"

namespace ql::attach {

std::string viewerParameters(std::int64_t auxWindow, std::string_view filePath) {
  // appended piece by piece: GCC 12 warns wrongly of overlaps in literal + string (bug 105651)
  const std::string aux = std::to_string(auxWindow);
  std::string out = ";-1;0;";
  for (std::string_view field : {std::string_view(aux), std::string_view(aux), filePath}) {
    out += field;
    out += ';';
  }
  out += "1;";
  return out;
}

std::string viewerProgram(std::string_view progDir) { return std::string(progDir) + "plugins\\qlqview.exe"; }

std::string viewerArguments(std::string_view parameterFile) {
  std::string out = "\"";
  out += kViewerWord;
  out += ';';
  out += parameterFile;
  out += ";\"";
  return out;
}

}  // namespace ql::attach
