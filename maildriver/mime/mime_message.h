#pragma once
// The driver's MIME message library: one message object holds the structure of a raw
// RFC 822 message (read in one forward pass) and hands out part headers, part texts and
// decoded part contents.
//
// Part numbering: part 0 is the whole message; parts 1 .. count-1 are all MIME parts in the
// order they appear, multipart containers counted as parts of their own. A message/rfc822
// part is one part (its content is the embedded message). A message without MIME structure
// has one part.
//
// Memory: only headers and byte ranges are kept; part contents are read back from the source
// and streamed through the decoders when asked for.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maildriver/mime/byte_sink.h"
#include "maildriver/mime/mime_fields.h"
#include "maildriver/mime/mime_part.h"

namespace ql::mail {

// Error numbers of the library; descriptions through MimeMessage::errorText.
enum class MimeError {
  kNone = 0,
  kNoMessage = 1,
  kSourceMissing = 2,
  kReadFailed = 3,
  kBadPart = 4,
  kWriteFailed = 5,
  kNotSingleText = 6,
};

class MimeMessage {
 public:
  static constexpr int kMaxDepth = kMaxMimeDepth;
  static constexpr int kMaxParts = kMaxMimeParts;
  static constexpr std::size_t kMaxHeaderBytes = kMaxMimeHeaderBytes;

  MimeMessage();
  ~MimeMessage();
  MimeMessage(const MimeMessage&) = delete;
  MimeMessage& operator=(const MimeMessage&) = delete;

  bool importFile(const std::string& path);
  bool importBytes(std::string bytes);
  // A message held in memory by the caller as well: shared, not copied.
  bool importShared(std::shared_ptr<const std::string> bytes);

  // -1 before a successful import (and no text was set).
  int partCount() const;
  bool selectPart(int number);
  int selectedPart() const { return selected_; }
  const MimePart& part(int number) const { return parts_.at(static_cast<std::size_t>(number)); }

  // Header fields of the selected part, in message order.
  const std::vector<HeaderField>& headers() const;
  // Value of the first field of that name in the selected part.
  std::optional<std::string> header(std::string_view name) const;

  // Length of the selected part's raw content; at least the length of text(). -1 on failure.
  std::int64_t contentLength();
  // Content of the selected part with quoted-printable decoded; Base64 and anything else
  // come back as they stand.
  std::optional<std::string> text();
  // Content of the selected part fully decoded (Base64, quoted-printable, uuencode), streamed.
  bool extractTo(ByteSink& sink);
  // The same into a new file; a file left half-written by a failure is removed.
  bool extractFile(const std::string& path);
  // The selected part as it stands in the source, its own header lines included, into a new
  // file: a message of its own (for a multipart the library did not split).
  bool extractWholeFile(const std::string& path);

  // A message built in memory (for decoding a text through the library): without an import
  // these make a one-part message.
  void setHeader(std::string_view name, std::string_view value);
  bool setText(std::string text);

  MimeError lastError() const { return error_; }
  // German description (code page 1252) of an error number; empty for kNone.
  static std::string errorText(MimeError error);
  // "description (n)", or "(n)" when there is no description.
  std::string lastErrorDetail() const;

 private:
  bool readRange(std::uint64_t from, std::uint64_t to, const std::function<void(std::string_view)>& each);
  bool fail(MimeError e) {
    error_ = e;
    return false;
  }
  void ensureBuilt();
  void refreshPart(MimePart& p);

  std::string path_;                            // file source, or
  std::shared_ptr<const std::string> memory_;   // in-memory source
  std::vector<MimePart> parts_;
  int selected_ = 0;
  MimeError error_ = MimeError::kNone;
};

}  // namespace ql::mail
