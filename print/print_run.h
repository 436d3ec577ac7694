#pragma once
// The print run and the module's start-up steps over a host: the Windows side gives the message
// boxes, the message pump with the progress dialog's cancel, the printer and the preview window;
// tests give their own. Job files, profiles and the marker file are real files in the print folder.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame/status.h"
#include "print/mail_document.h"
#include "print/print_profile.h"
#include "print/prnt_start_contract.h"

namespace ql::print {

inline constexpr const char* kMarkerFile = "SUCCESS.FLG";

class PrintHost {
 public:
  virtual ~PrintHost() = default;
  virtual int message(const std::string& text, int style) = 0;
  // Lets pending window messages through; true when the run is to stop.
  virtual bool letMessagesThrough() = 0;
  virtual bool cancelled() const = 0;
  // Prints one document under the name the spooler shows; false with the printer's error text.
  // A cancel in the progress dialog is no error: true, and cancelled() answers true from then on.
  virtual bool printDocument(const PageDocument& doc, const std::string& documentName, std::string& errorText) = 0;
  // Sets the printer up with the profile (printer, paper, orientation) before the first job;
  // `paper` gets the printer's page in twips. False with the detail when there is no printer.
  virtual bool setUpPrinter(const PrintProfile& profile, PageGeometry& paper, std::string& detail) {
    (void)profile, (void)paper, (void)detail;
    return true;
  }
};

// The spooler's name: "Mail 2 von 3", with more than one copy " (Kopie 1)".
std::string documentName(int index, int count, int copy, int copies);

// The job files ("*.PPF", any case) in the folder's listing order, as full paths.
std::vector<std::string> jobFilesIn(const std::string& printDir);

struct PrintRunResult {
  frame::Status status = frame::Status::Done;
  int printed = 0;                  // mails printed (all copies)
  std::vector<std::string> broken;  // job files that are no stored mail: reported, left in place
};

// One print run: the marker file, every job file of the folder (also those added while it runs)
// composed, printed `Copy` times and deleted; a broken job file is reported and left in place
// while the others print.
PrintRunResult runPrint(PrintHost& host, const std::string& printDir, const PrintProfile& profile,
                        const ComposeContext& ctx);

// The module's steps around the print run.
class ModuleHost : public PrintHost {
 public:
  virtual bool changeDirectory(const std::string& dir) = 0;
  // Enables the disabled main window and focuses the owner.
  virtual void releaseMainWindow() = 0;
  // The profile editor and the preview compose their mails as the run would (`ctx`).
  virtual void editProfile(const std::string& profileName, const ComposeContext& ctx) = 0;
  // The preview: the settings to print with, or nothing when the user cancelled.
  virtual std::optional<PrintProfile> preview(const std::string& profileName, const ComposeContext& ctx) = 0;
};

struct ModulePlaces {
  std::string printDir;
  std::string settingsPath;
};

// Runs the request from the working-directory change to the last deleted job file.
frame::Status runModule(ModuleHost& host, const PrintRequest& request, const ModulePlaces& places,
                        ComposeContext ctx);

}  // namespace ql::print
