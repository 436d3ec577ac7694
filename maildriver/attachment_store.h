#pragma once
// Writes the files of one import run into the attachments directory: attachments, embedded
// mails and uuencoded files taken out of a text body. Every written file is recorded so that a
// failed run can take all of them back.
#include <functional>
#include <string>
#include <vector>

#include "base/random_source.h"
#include "maildriver/attachment_names.h"
#include "maildriver/mailfile/info_block.h"
#include "maildriver/mime/mime_message.h"

namespace ql::mail {

class AttachmentStore {
 public:
  using ShortNameOf = std::function<std::string(const std::string& path)>;
  using FileProbe = std::function<bool(const std::string& path)>;

  // `attachDir` and `tempDir` end with a separator. `shortNameOf` gives the 8.3 name of a file
  // (empty where the system has none); `exists` tells whether a file is there (default: ask the
  // file system).
  AttachmentStore(std::string attachDir, std::string tempDir, InfoBlock& info, RandomSource& random,
                  ShortNameOf shortNameOf = {}, FileProbe exists = {});

  // The selected part of `msg`, decoded, under `name` (made unique).
  bool saveAttachment(MimeMessage& msg, const std::string& name, const std::string& description,
                      const std::string& contentId);
  // The selected part as an embedded mail named after its sender and subject; `withOwnHeader`
  // takes the part's header lines along (a part that is a message of its own).
  bool saveEmbeddedMail(MimeMessage& msg, const std::string& description, const std::string& contentId,
                        bool withOwnHeader = false);
  // Cuts every uuencoded block ("begin 6..." to an "end" line after an empty line) out of a
  // single-part text body and stores it as a file.
  bool takeOutUuencodedFiles(std::string& body, const std::string& contentId);

  bool hasAttachments() const { return !written_.empty(); }
  const std::vector<std::string>& writtenFiles() const { return written_; }
  // Removes every file written so far (a failed run leaves none behind).
  void deleteWrittenFiles();
  const std::string& lastError() const { return lastError_; }
  // Name (without directory) of the file the last successful save wrote.
  const std::string& lastFileName() const { return lastFileName_; }

 private:
  void record(const std::string& fileName, const std::string& requested, const std::string& description,
              const std::string& contentId, bool embedded);
  bool fail(std::string text) {
    lastError_ = std::move(text);
    return false;
  }
  UniqueName unique(const std::string& name) { return names_.take(name); }

  std::string attachDir_;
  std::string tempDir_;
  InfoBlock& info_;
  RandomSource& random_;
  ShortNameOf shortNameOf_;
  UniqueNames names_;
  std::vector<std::string> written_;
  std::string lastError_;
  std::string lastFileName_;
};

// Encodes a file in Base64 (76-character lines, CR LF) into another file; false when either
// file fails (a half-written output is removed).
bool fileToBase64(const std::string& inputPath, const std::string& outputPath);

}  // namespace ql::mail
