#include "print/print_run.h"

#include <algorithm>

#include "base/files.h"
#include "base/text.h"
#include "frame/message_table.h"
#include "print/prnt_texts.h"

namespace ql::print {

namespace {

bool isJobFile(const std::string& name) {
  return name.size() > 4 && equalsNoCase(std::string_view(name).substr(name.size() - 4), ".PPF");
}

std::string deleteFailedText(const std::string& path) {
  return printText(kDeleteFirst) + path + printText(kDeleteLast);
}

void deleteJobs(const std::string& printDir, const std::set<std::string>& keep) {
  for (const auto& path : jobFilesIn(printDir))
    if (!keep.count(path)) removeFile(path);
}

class Run {
 public:
  Run(PrintHost& host, const std::string& printDir, const PrintProfile& profile, const ComposeContext& ctx)
      : host_(host), printDir_(printDir), profile_(profile), ctx_(ctx) {}

  PrintRunResult go() {
    std::string marker = printDir_ + kMarkerFile;
    if (fileExists(marker)) {
      deleteJobs(printDir_, {});
      if (!removeFile(marker).empty()) show(deleteFailedText(marker));
      show(printText(kBrokenRun));
      result_.status = frame::Status::Failed;
      return result_;
    }
    if (std::string error = writeWholeFile(marker, ""); !error.empty()) {
      show(frame::withError(printText(kPrintFailed), marker + ", " + error));
      result_.status = frame::Status::Failed;
      return result_;
    }
    PageGeometry paper;
    std::string detail;
    if (!host_.setUpPrinter(profile_, paper, detail)) {
      show(frame::withError(printText(kPrinterSetupFailed), detail));
      result_.status = frame::Status::Failed;
    } else {
      // HTML tables are sized against the text area of the printer's paper.
      if (ctx_.textWidth == 0) ctx_.textWidth = paper.width - cmToTwips(profile_.left) - cmToTwips(profile_.right);
      result_.status = loop();
    }
    if (!removeFile(marker).empty()) show(deleteFailedText(marker));
    return result_;
  }

 private:
  void show(const std::string& text) { host_.message(text, kCriticalStyle); }
  bool stopped() { return host_.letMessagesThrough() || host_.cancelled(); }

  void showPrintError(const std::string& errorText) {
    if (errorText == lastPrintError_) return;
    lastPrintError_ = errorText;
    show(printText(kPrintFailed) + "\r\n" + errorText);
  }

  frame::Status loop() {
    int total = 0;
    while (true) {
      if (stopped()) return frame::Status::Cancelled;
      std::vector<std::string> jobs;
      for (auto& path : jobFilesIn(printDir_))
        if (!broken_.count(path)) jobs.push_back(path);
      if (jobs.empty()) break;
      total += static_cast<int>(jobs.size());
      int n = static_cast<int>(jobs.size());
      for (int i = 1; i <= n; ++i) {
        if (stopped()) return frame::Status::Cancelled;
        frame::Status s = printJob(jobs[i - 1], i, n);
        if (s == frame::Status::Failed || s == frame::Status::Cancelled) return s;
      }
    }
    if (total == 0) show(printDir_ + "\r\n" + printText(kNoMails));
    return frame::Status::Done;
  }

  frame::Status printJob(const std::string& path, int i, int n) {
    auto file = readWholeFile(path);
    if (!file.ok && file.notFound) return frame::Status::Skipped;  // taken back meanwhile
    std::string detail;
    std::optional<ql::mail::StoredMail> mail;
    if (!file.ok) {
      detail = path + ", " + file.errorText;
    } else if (file.bytes.size() >= 256 && !ql::mail::parseMailFileHeader(file.bytes)) {
      detail = path + ", " + printText(kWrongVersion);
    } else {
      std::string error;
      mail = ql::mail::parseStoredMail(file.bytes, error);
      if (!mail) detail = path + ", " + error;
    }
    if (!mail) {
      broken_.insert(path);
      result_.broken.push_back(path);
      show(frame::withError(printText(kTransferFailed), detail));
      return frame::Status::Skipped;
    }
    PageDocument doc = composeMail(*mail, profile_, ctx_);
    int copies = copiesOf(profile_);
    for (int j = 1; j <= copies; ++j) {
      std::string errorText;
      if (!host_.printDocument(doc, documentName(i, n, j, copies), errorText)) {
        showPrintError(errorText);
        return frame::Status::Failed;
      }
      if (stopped()) return frame::Status::Cancelled;
    }
    if (!removeFile(path).empty()) {
      show(deleteFailedText(path));
      return frame::Status::Failed;
    }
    ++result_.printed;
    return frame::Status::Done;
  }

  PrintHost& host_;
  std::string printDir_;
  const PrintProfile& profile_;
  ComposeContext ctx_;
  PrintRunResult result_;
  std::set<std::string> broken_;
  std::string lastPrintError_;
};

}  // namespace

std::string documentName(int index, int count, int copy, int copies) {
  std::string name = printText(kDocMail) + " " + std::to_string(index) + " " + printText(kDocOf) + " " + std::to_string(count);
  if (copies > 1) name += " (" + printText(kDocCopy) + " " + std::to_string(copy) + ")";
  return name;
}

std::vector<std::string> jobFilesIn(const std::string& printDir) {
  std::vector<std::string> jobs;
  for (const auto& name : fileNamesIn(printDir))
    if (isJobFile(name)) jobs.push_back(printDir + name);
  return jobs;
}

PrintRunResult runPrint(PrintHost& host, const std::string& printDir, const PrintProfile& profile,
                        const ComposeContext& ctx) {
  return Run(host, printDir, profile, ctx).go();
}

frame::Status runModule(ModuleHost& host, const PrintRequest& request, const ModulePlaces& places, ComposeContext ctx) {
  std::string progDir = request.progDir;
  if (!progDir.empty() && (progDir.back() == '\\' || progDir.back() == '/')) progDir.pop_back();
  if (!host.changeDirectory(progDir)) {
    host.message(printText(kProgDirFailed) + "\r\n" + progDir, kCriticalStyle);
    return frame::Status::Failed;
  }
  auto settings = readWholeFile(places.settingsPath);
  ctx.shortFields = shortHeaderFields(settings.ok ? settings.bytes : std::string());

  auto names = profileNamesIn(fileNamesIn(places.printDir));
  std::string name = names[profileIndex(names, request.profileName)];

  PrintProfile profile;
  if (request.mode == PrintMode::EditProfile) {
    host.editProfile(name, ctx);
    return frame::Status::Done;
  }
  if (request.mode == PrintMode::Preview) {
    if (jobFilesIn(places.printDir).empty()) {
      host.message(frame::withError(printText(kPreviewFailed), places.printDir + "\r\n" + printText(kNoMails)),
                   kCriticalStyle);
      return frame::Status::Failed;
    }
    auto chosen = host.preview(name, ctx);
    if (!chosen) {
      deleteJobs(places.printDir, {});
      return frame::Status::Cancelled;
    }
    profile = *chosen;
  } else {
    auto load = loadProfile(places.printDir, name, readWholeFile);
    if (!load.ok) {
      host.releaseMainWindow();
      host.message(frame::withError(printText(kReadFailed), load.detail), kCriticalStyle);
      deleteJobs(places.printDir, {});
      return frame::Status::Failed;
    }
    profile = load.profile;
  }
  host.releaseMainWindow();
  auto result = runPrint(host, places.printDir, profile, ctx);
  deleteJobs(places.printDir, std::set<std::string>(result.broken.begin(), result.broken.end()));
  return result.status;
}

}  // namespace ql::print
