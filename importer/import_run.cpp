/*
 * Runs every importer through the same steps. begin() resets outcome_, reports status and starts
 * the client's import. A loop per source type then reads messages and passes each to handOver(),
 * which writes a fresh hand-over file, asks the connection to import it and deletes the file.
 * finish() always sets progress to 100 but shows the done text only for a successful outcome. An
 * EndGuard created right after a successful begin() calls endImport on every way out of that
 * scope, including a return or an exception.
 */
#include "importer/import_run.h"

#include <cmath>
#include <exception>

#include "base/files.h"
#include "importer/dbx_reader.h"
#include "importer/pegasus_cutter.h"

namespace ql::importer {

const char* const kStatusBegin = "Beginne Import...";
const char* const kStatusReading = "Lese Nachrichten...";
const char* const kStatusDone = "Import erfolgreich abgeschlossen.";
const char* const kStatusNoSource = "Konnte nicht importieren, da Quelldatei nicht vorhanden!";
const char* const kFolderFailed = "Fehler beim Importieren in dieses Postfach!";

// The first free name: when "quilloimport1.txt" and "quilloimport2.txt" exist, "quilloimport3.txt"
// is returned.
std::string handoverFileName(const std::string& tempDir) {
  for (unsigned long n = 1;; ++n) {
    std::string name = tempDir + "quilloimport" + std::to_string(n) + ".txt";
    if (!pathExists(name)) return name;
  }
}

namespace {

// Ends a begun import however the run is left.
class EndGuard {
 public:
  EndGuard(ClientConnection& c, bool began) : connection_(c), began_(began) {}
  ~EndGuard() {
    if (began_) connection_.endImport();
  }
  // Not copyable, so endImport cannot run twice for one begin.
  EndGuard(const EndGuard&) = delete;
  EndGuard& operator=(const EndGuard&) = delete;

 private:
  ClientConnection& connection_;
  bool began_;
};

int percent(std::uint64_t part, std::uint64_t whole) {
  // An unknown size of 0 counts as done. Otherwise the result is rounded: 1 of 3 gives 33, 2 of 3
  // gives 67.
  if (whole == 0) return 100;
  return static_cast<int>(std::lround(100.0 * static_cast<double>(part) / static_cast<double>(whole)));
}

// The lines of a file (ending at LF, a CR before it dropped), each followed by CR LF.
std::string withCrLf(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  std::size_t start = 0;
  // A final LF adds no empty line, since the loop stops once start reaches the end: "a\nb" and
  // "a\n\nb\r\n" become "a\r\nb\r\n" and "a\r\n\r\nb\r\n".
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(line);
    out.append("\r\n");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

ImportRun::ImportRun(ClientConnection& connection, ImportHost& host, std::string tempDir, int destination, int direction)
    : connection_(connection), host_(host), tempDir_(std::move(tempDir)), destination_(destination), direction_(direction) {}

bool ImportRun::begin() {
  outcome_ = {};
  host_.status(kStatusBegin);
  host_.progress(0);
  host_.status(kStatusReading);
  // Any answer other than 1 counts as one failure and leaves began false, so no EndGuard is made
  // and succeeded() stays false.
  if (connection_.beginImport(destination_) != 1) {
    host_.status(connection_.errorText());
    ++outcome_.failed;
    return false;
  }
  outcome_.began = true;
  return true;
}

bool ImportRun::handOver(std::string_view message) {
  std::string file = handoverFileName(tempDir_);
  // A non-empty return is an error; the message counts as failed, but the run goes on.
  if (!writeWholeFile(file, message).empty()) {
    removeFile(file);
    ++outcome_.failed;
  } else {
    int result;
    try {
      result = connection_.importFile(file, direction_);
    } catch (...) {
      removeFile(file);
      throw;
    }
    removeFile(file);
    // 0 stops the whole import; -1 counts only this message as failed.
    if (result == 0) {
      host_.status(connection_.errorText());
      host_.folderFailed(kFolderFailed);
      outcome_.folderFailed = true;
      return false;
    }
    if (result == -1) {
      host_.status(connection_.errorText());
      ++outcome_.failed;
    } else {
      ++outcome_.stored;
    }
  }
  // Cancellation is checked after each message, including one whose file could not be written.
  if (host_.letMessagesThrough()) {
    outcome_.cancelled = true;
    return false;
  }
  return true;
}

void ImportRun::finish() {
  host_.progress(100);
  if (outcome_.succeeded()) host_.status(kStatusDone);
}

ImportOutcome ImportRun::mailbox(const std::string& source, SeparatorRule rule, bool anyLineEnd) {
  if (!fileExists(source)) {
    host_.status(kStatusNoSource);
    // A missing source returns a fresh outcome without starting the client's import or calling
    // finish().
    return {};
  }
  if (begin()) {
    EndGuard end(connection_, true);
    std::string error;
    // An unknown size becomes 0, and percent() then reports 100 for every message.
    std::uint64_t size = fileSize(source, error).value_or(0);
    bool read = cutMailboxFile(source, rule, anyLineEnd, [&](const std::string& mail, std::uint64_t consumed) {
      host_.progress(percent(consumed, size));
      return handOver(mail);
    });
    // A false result from the cutter adds one failure to the tally.
    if (!read) ++outcome_.failed;
  }
  finish();
  return outcome_;
}

ImportOutcome ImportRun::pegasus(const std::string& source) {
  if (!fileExists(source)) {
    host_.status(kStatusNoSource);
    return {};
  }
  if (begin()) {
    EndGuard end(connection_, true);
    std::string error;
    const std::uint64_t size = fileSize(source, error).value_or(0);
    const bool read = cutPegasusFile(source, [&](const std::string& mail, std::uint64_t consumed) {
      host_.progress(percent(consumed, size));
      return handOver(mail);
    });
    if (!read) ++outcome_.failed;
  }
  finish();
  return outcome_;
}

ImportOutcome ImportRun::outlookExpress(const std::string& source) {
  if (begin()) {
    EndGuard end(connection_, true);
    // There is no existence check here: a missing file gives a null source, so open() fails and
    // the no-source status is shown.
    DbxReader reader(fileSource(source));
    if (!reader.open()) {
      host_.status(kStatusNoSource);
      ++outcome_.failed;
    } else {
      // Index damage counts as one failure, yet the items found before it are still imported.
      if (!reader.indexDamage().empty()) ++outcome_.failed;
      std::size_t count = reader.messageCount();
      for (std::size_t n = 0; n < count; ++n) {
        host_.progress(percent(n, count));
        std::string message;
        if (!reader.extract(n, message)) {
          // never an empty or half message in the client's folder
          ++outcome_.failed;
          // Cancellation is checked here too, since the failed message never reaches handOver().
          if (host_.letMessagesThrough()) {
            outcome_.cancelled = true;
            break;
          }
          continue;
        }
        if (!handOver(message)) break;
      }
    }
  }
  finish();
  return outcome_;
}

ImportOutcome ImportRun::numbered(NumberedMessages& source, const std::string& brokenStatus) {
  if (begin()) {
    EndGuard end(connection_, true);
    // only the source's failures end the run here; the client's connection throws on as ever
    auto broken = [&] {
      ++outcome_.failed;
      host_.progress(100);
      host_.status(brokenStatus);
      return outcome_;
    };
    std::size_t count = 0;
    try {
      count = source.count();
    } catch (const std::exception&) {
      return broken();
    }
    for (std::size_t n = 0; n < count; ++n) {
      host_.progress(percent(n, count));
      std::string message;
      NumberedMessages::Read read;
      try {
        read = source.read(n, message);
      } catch (const std::exception&) {
        return broken();
      }
      if (read == NumberedMessages::Read::Message) {
        if (!handOver(message)) break;
        continue;
      }
      // A Skipped entry counts neither as stored nor as failed.
      if (read == NumberedMessages::Read::Unreadable) ++outcome_.failed;
      if (host_.letMessagesThrough()) {
        outcome_.cancelled = true;
        break;
      }
    }
  }
  finish();
  return outcome_;
}

ImportOutcome ImportRun::singleFiles(const std::vector<std::string>& files) {
  if (begin()) {
    EndGuard end(connection_, true);
    for (std::size_t i = 0; i < files.size(); ++i) {
      host_.progress(percent(i, files.size()));
      FileReadResult read = readWholeFile(files[i]);
      if (!read.ok) {
        host_.status(kStatusNoSource);
        ++outcome_.failed;
        continue;
      }
      host_.status(kStatusReading);
      // The file's line ends are turned into CR LF before it is handed over.
      if (!handOver(withCrLf(read.bytes))) break;
    }
  }
  finish();
  return outcome_;
}

}  // namespace ql::importer
