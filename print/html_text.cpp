#include "print/html_text.h"

#include <cstdio>

namespace ql::print {

std::string tempFileName(const std::string& tempDir, RandomSource& random,
                         const std::function<bool(const std::string&)>& exists) {
  // as many draws as there are numbers, then every number is tried in turn
  for (int attempt = 0; attempt < 2 * 9999; ++attempt) {
    int number = attempt < 9999 ? 1 + static_cast<int>(random.uniform() * 9999) : attempt - 9999 + 1;
    if (number < 1 || number > 9999) number = 1;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", number);
    std::string name = tempDir + "prn" + digits + "~.tmp";
    if (!exists(name)) return name;
  }
  return {};
}

std::string html2TextCommandLine(const std::string& progDir, const std::string& in, const std::string& out) {
  return progDir + kHtmlViewerProgram + " HTML2TEXT;" + in + ";" + out + ";";
}

}  // namespace ql::print
