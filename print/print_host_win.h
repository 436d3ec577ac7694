#pragma once
// qlprnt32's host on Windows: the message boxes, the main program's disabled and owner windows,
// the printer and the progress window with its cancel button, the pages drawn with GDI.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "print/print_run.h"
#include "print/printer_win.h"
#include "print/text_measure_win.h"

namespace ql::print {

class ProgressWindow;

class PrintHostWin final : public ModuleHost {
 public:
  // `disable` is disabled now and enabled again once (releaseMainWindow or the end); `owner`
  // owns the module's windows and gets the focus then.
  // The profiles are in `printDir`, "QLPRNT32.INI" in `progDir` (with a trailing backslash).
  PrintHostWin(HWND disable, HWND owner, std::string printDir, std::string progDir);
  ~PrintHostWin() override;

  int message(const std::string& text, int style) override;
  bool letMessagesThrough() override;
  bool cancelled() const override { return cancelled_; }
  bool setUpPrinter(const PrintProfile& profile, PageGeometry& paper, std::string& detail) override;
  bool printDocument(const PageDocument& doc, const std::string& documentName, std::string& errorText) override;
  bool changeDirectory(const std::string& dir) override;
  void releaseMainWindow() override;
  void editProfile(const std::string& profileName, const ComposeContext& ctx) override;
  std::optional<PrintProfile> preview(const std::string& profileName, const ComposeContext& ctx) override;

 private:
  HWND disable_, owner_;
  std::string printDir_, progDir_;
  bool released_ = false;
  bool cancelled_ = false;
  PrintProfile profile_;
  std::unique_ptr<Printer> printer_;
  GdiTextMeasure measure_;
  std::unique_ptr<ProgressWindow> progress_;
};

}  // namespace ql::print
