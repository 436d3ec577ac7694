#include "print/html_text_win.h"

#include <windows.h>

#include "base/files.h"
#include "base/random_source.h"
#include "print/html_text.h"
#include "print/prnt_start_contract.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace ql::print {

std::optional<std::string> htmlToTextByViewer(const std::string& progDir, const std::string& html) {
  const std::string tempDir = tempDirOf(progDir);
  CreateDirectoryA(tempDir.c_str(), nullptr);
  SeededRandom random;
  const std::string in = tempFileName(tempDir, random, fileExists);
  if (in.empty() || !writeWholeFile(in, html).empty()) return std::nullopt;
  const std::string out = tempFileName(tempDir, random, fileExists);
  std::optional<std::string> text;
  if (!out.empty()) {
    HANDLE process = win::startProgram(progDir + kHtmlViewerProgram, "HTML2TEXT;" + in + ";" + out + ";");
    if (process) {
      win::pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; });
      CloseHandle(process);
      auto read = readWholeFile(out);
      if (read.ok) text = std::move(read.bytes);
      removeFile(out);
    }
  }
  removeFile(in);
  return text;
}

}  // namespace ql::print
