/*
 * Saves message parts and uuencoded blocks as files in the attachments directory. Each save first
 * takes a unique name from names_ and writes the file. Only on success does it call record, which
 * appends the full path to written_ and hands the attachment's lines to the InfoBlock;
 * deleteWrittenFiles later removes exactly those paths. Embedded mails go through a scratch file
 * first, because their name comes from their own header. Failures go through fail, which keeps the
 * text for lastError and returns false.
 */
#include "maildriver/attachment_store.h"

#include <cerrno>
#include <cstdio>

#include "base/files.h"
#include "base/system_error.h"
#include "maildriver/attachment_names.h"
#include "maildriver/driver_texts.h"
#include "maildriver/mime/header_text.h"
#include "maildriver/mime/transfer_codecs.h"

namespace ql::mail {
namespace {

// Start of a uuencode header line; the digit is the first one of the file mode, as in "begin 644
// a.txt".
constexpr std::string_view kBegin = "begin 6";

// Start of the next "begin 6" at the start of the body or of a line.
std::size_t findBlockStart(const std::string& body) {
  // A match counts only at offset 0 or right behind CR LF, and the check at >= 2 keeps compare
  // inside the string. After a miss the search resumes one character further on.
  for (std::size_t at = body.find(kBegin); at != std::string::npos; at = body.find(kBegin, at + 1))
    if (at == 0 || (at >= 2 && body.compare(at - 2, 2, "\r\n") == 0)) return at;
  return std::string::npos;
}

// Position of the CR LF in front of an "end" that follows an empty line.
std::size_t findBlockEnd(const std::string& body, std::size_t from) {
  // An end is accepted only when "\r\nend" itself follows a CR LF, so the "end" line must come
  // after an empty line. In "x\r\n\r\nend" the result is the index of the second CR.
  for (std::size_t at = body.find("\r\nend", from); at != std::string::npos; at = body.find("\r\nend", at + 1))
    if (at >= 2 && body.compare(at - 2, 2, "\r\n") == 0) return at;
  return std::string::npos;
}

// `dir` & "tmp" & a four-digit number 1..9999 & "~.tmp", drawn again while it exists;
// empty when all 9999 names are taken.
std::string scratchFileName(const std::string& dir, RandomSource& random) {
  // Numbers are padded to four digits: 7 gives "tmp0007~.tmp".
  auto nameOf = [&](int n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", n);
    return dir + "tmp" + digits + "~.tmp";
  };
  for (int draw = 0; draw < 20000; ++draw) {
    // A draw of 0.5 gives static_cast<int>(4999.5) + 1 = 5000, so the name is "tmp5000~.tmp".
    std::string path = nameOf(static_cast<int>(random.uniform() * 9999) + 1);
    if (!fileExists(path)) return path;
  }
  // Nearly every number taken (or a stuck generator): look for a free one in order.
  for (int n = 1; n <= 9999; ++n)
    if (!fileExists(nameOf(n))) return nameOf(n);
  return {};
}

}  // namespace

// names_ is built from attachDir_ after the move. This works because attachDir_ is declared before
// names_ and so is initialised first. Without a probe, names are checked against the file system.
AttachmentStore::AttachmentStore(std::string attachDir, std::string tempDir, InfoBlock& info, RandomSource& random,
                                 ShortNameOf shortNameOf, FileProbe exists)
    : attachDir_(std::move(attachDir)),
      tempDir_(std::move(tempDir)),
      info_(info),
      random_(random),
      shortNameOf_(std::move(shortNameOf)),
      names_(attachDir_, exists ? std::move(exists) : FileProbe([](const std::string& p) { return fileExists(p); })) {}

void AttachmentStore::record(const std::string& fileName, const std::string& requested, const std::string& description,
                             const std::string& contentId, bool embedded) {
  // The full path is kept so that deleteWrittenFiles can remove the file without knowing the
  // directory.
  std::string path = attachDir_ + fileName;
  written_.push_back(path);
  lastFileName_ = fileName;
  AttachmentLines lines;
  lines.fileName = fileName;
  // The short name is looked up on the final path; without a callback the field stays empty.
  lines.shortName = shortNameOf_ ? shortNameOf_(path) : std::string();
  lines.requestedName = requested;
  lines.description = description;
  lines.contentId = contentId;
  lines.embeddedMail = embedded;
  info_.addAttachment(lines);
}

bool AttachmentStore::saveAttachment(MimeMessage& msg, const std::string& name, const std::string& description,
                                     const std::string& contentId) {
  UniqueName target = unique(name);
  if (!msg.extractFile(attachDir_ + target.name))
    return fail(withDetail(driverText(kTxtSaveAttachmentFailed), msg.lastErrorDetail()));
  // The asked-for name reaches record only when take handed out a different one.
  record(target.name, target.renamed ? name : std::string(), description, contentId, false);
  return true;
}

bool AttachmentStore::saveEmbeddedMail(MimeMessage& msg, const std::string& description,
                                       const std::string& contentId, bool withOwnHeader) {
  // The mail is written under a scratch name in the attachments directory itself, because its
  // final name is known only from its header; the rename then stays inside one directory.
  std::string scratch = scratchFileName(attachDir_, random_);
  if (scratch.empty()) return fail(attachDir_ + ", " + errnoText(EEXIST));
  if (!(withOwnHeader ? msg.extractWholeFile(scratch) : msg.extractFile(scratch)))
    return fail(withDetail(driverText(kTxtSaveAttachmentFailed), msg.lastErrorDetail()));
  auto header = readMessageHeader(scratch);
  // Without a readable header the name falls back to "Message.msg".
  std::string name = header ? embeddedMailName(*header) : "Message.msg";
  UniqueName target = unique(name);
  // On a failed rename the scratch file is removed, and the error names the intended target.
  if (std::string why = renameFile(scratch, attachDir_ + target.name); !why.empty()) {
    std::string error = attachDir_ + target.name + ", " + why;
    removeFile(scratch);
    return fail(error);
  }
  record(target.name, std::string(), description, contentId, true);
  return true;
}

// Each round cuts the first remaining block out of body and stores it. The loop returns true as
// soon as no further start is found, or no end behind it, so a "begin" without an end stays in the
// body.
bool AttachmentStore::takeOutUuencodedFiles(std::string& body, const std::string& contentId) {
  for (;;) {
    std::size_t start = findBlockStart(body);
    if (start == std::string::npos) return true;
    std::size_t endLine = findBlockEnd(body, start);
    if (endLine == std::string::npos) return true;
    // endLine points at the CR of "\r\nend", so +5 covers CR, LF and "end"; the line break after
    // "end" stays in body.
    std::size_t stop = endLine + 5;  // behind "end"
    std::string block = body.substr(start, stop - start);
    body.erase(start, stop - start);

    // File name: behind the first blank at or after the seventh character of the first line.
    std::string firstLine = block.substr(0, block.find("\r\n"));
    // For "begin 644 a.txt" the blank at index 9 is found and the name is "a.txt". A line without
    // such a blank passes an empty name to cleanFileName.
    auto blank = firstLine.find(' ', 6);
    std::string asked = cleanFileName(blank == std::string::npos ? std::string() : firstLine.substr(blank + 1));
    UniqueName target = unique(asked);
    std::string path = attachDir_ + target.name;

    UudecodeDecoder decoder;
    bool decoded = false;
    {
      // The sink is scoped so that the file is closed before it may be removed below.
      FileSink out(path);
      if (out.isOpen()) {
        decoder.feed(block, out);
        decoder.finish(out);
        // The output counts as decoded only when it closed without error and the decoder saw its
        // begin line.
        decoded = out.close() && decoder.foundBegin();
      }
    }
    std::string requested = target.renamed ? asked : std::string();
    // A block that failed to decode keeps its text: the partial file is removed, its name is
    // released, and the block is written as "a.uue" in place of "a.txt".
    if (!decoded) {
      // Kept as text under the extension "uue" instead.
      removeFile(path);
      names_.release(target.name);
      auto dot = asked.rfind('.');
      std::string uueName = (dot == std::string::npos ? asked : asked.substr(0, dot)) + ".uue";
      target = unique(uueName);
      path = attachDir_ + target.name;
      requested = target.renamed ? uueName : std::string();
      // The block is already erased from body, so a failed write here drops it from the text and
      // returns false with the path and the reason.
      if (std::string why = writeWholeFile(path, block + "\r\n"); !why.empty()) {
        std::string error = path + ", " + why;
        removeFile(path);
        return fail(error);
      }
    }
    record(target.name, requested, std::string(), contentId, false);
  }
}

void AttachmentStore::deleteWrittenFiles() {
  for (const auto& path : written_) removeFile(path);
  // Clearing the list makes a second call do nothing.
  written_.clear();
}

bool fileToBase64(const std::string& inputPath, const std::string& outputPath) {
  std::FILE* in = std::fopen(inputPath.c_str(), "rb");
  if (!in) return false;
  bool ok = true;
  {
    FileSink out(outputPath);
    if (!out.isOpen()) {
      std::fclose(in);
      return false;
    }
    Base64Encoder encoder;
    // The input is read in 48 KiB pieces. A read error is noted, but the encoder is still finished
    // and the sink closed before the result is decided.
    char buf[48 * 1024];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) encoder.feed(std::string_view(buf, n), out);
    ok = !std::ferror(in);
    encoder.finish(out);
    ok = out.close() && ok;
  }
  std::fclose(in);
  // On failure the output is removed, so no half-encoded file stays behind.
  if (!ok) removeFile(outputPath);
  return ok;
}

}  // namespace ql::mail
