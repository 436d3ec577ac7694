#pragma once
// The import skeleton every importer runs: each message cut out of the source goes into a
// hand-over file "quilloimport<n>.txt" in the temporary folder, the client's connection stores
// it, and the file is deleted again. EndImport follows every successful BeginImport on every way
// out (a failed folder, a cancel, an exception).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "importer/mailbox_cutter.h"

namespace ql::importer {

// The client's connection class, as far as an import uses it.
class ClientConnection {
 public:
  virtual ~ClientConnection() = default;
  // 1: ready
  virtual int beginImport(int destination) = 0;
  virtual void endImport() = 0;
  // -1: this mail failed, 0: the folder failed, other: stored
  virtual int importFile(const std::string& path, int direction) = 0;
  virtual std::string errorText() = 0;
};

// Messages read one at a time by their number, as an automation server hands them out.
// Exceptions thrown by count() or read() end the run.
class NumberedMessages {
 public:
  virtual ~NumberedMessages() = default;
  enum class Read { Message, Skipped, Unreadable };
  virtual std::size_t count() = 0;
  // Message `index` (from 0): the message text, Skipped for an entry that is no mail, or
  // Unreadable for a mail that could not be read.
  virtual Read read(std::size_t index, std::string& message) = 0;
};

// The last wizard page while importing.
class ImportHost {
 public:
  virtual ~ImportHost() = default;
  virtual void status(const std::string& text) = 0;
  virtual void progress(int percent) = 0;
  // Lets pending window messages through; true when the user has cancelled.
  virtual bool letMessagesThrough() = 0;
  // The error box of a folder that refuses mails.
  virtual void folderFailed(const std::string& text) = 0;
};

extern const char* const kStatusBegin;      // "Beginne Import..."
extern const char* const kStatusReading;    // "Lese Nachrichten..."
extern const char* const kStatusDone;       // "Import erfolgreich abgeschlossen."
extern const char* const kStatusNoSource;   // "Konnte nicht importieren, da Quelldatei nicht vorhanden!"
extern const char* const kFolderFailed;     // "Fehler beim Importieren in dieses Postfach!"

// The first "quilloimport<n>.txt" (n from 1) that does not exist in tempDir (with separator).
std::string handoverFileName(const std::string& tempDir);

struct ImportOutcome {
  std::size_t stored = 0;
  std::size_t failed = 0;       // mails the client refused or that could not be read or handed over
  bool folderFailed = false;    // the client refused the folder: the import stopped
  bool cancelled = false;
  bool succeeded() const { return failed == 0 && !folderFailed && !cancelled && began; }
  bool began = false;
};

class ImportRun {
 public:
  ImportRun(ClientConnection& connection, ImportHost& host, std::string tempDir, int destination, int direction);

  // A mailbox text file cut by the rule (with any line end for mbox files).
  ImportOutcome mailbox(const std::string& source, SeparatorRule rule, bool anyLineEnd);
  // A Pegasus Mail folder file (importer/pegasus_cutter.h).
  ImportOutcome pegasus(const std::string& source);
  // An Outlook Express folder file; a message that cannot be read is counted as failed and
  // never handed over.
  ImportOutcome outlookExpress(const std::string& source);
  // Single message files; a missing one shows the missing-source status and the next follows.
  ImportOutcome singleFiles(const std::vector<std::string>& files);
  // Numbered messages; an unreadable one is counted as failed and never handed over. When the
  // source throws, the run ends with `brokenStatus` and counts as failed; what was handed over
  // until then stays with the client. Exceptions of the connection pass on as elsewhere.
  ImportOutcome numbered(NumberedMessages& source, const std::string& brokenStatus);

 private:
  bool begin();
  // false when the import has to stop (folder failed or cancelled)
  bool handOver(std::string_view message);
  void finish();

  ClientConnection& connection_;
  ImportHost& host_;
  std::string tempDir_;
  int destination_, direction_;
  ImportOutcome outcome_;
};

}  // namespace ql::importer
