#pragma once
// One part of a message as the parser finds it and the message object hands it out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "maildriver/mime/mime_fields.h"

namespace ql::mail {

// Bounds of one message: deeper nesting and further parts stay unsplit, more header bytes fail.
inline constexpr int kMaxMimeDepth = 40;
inline constexpr int kMaxMimeParts = 5000;
inline constexpr std::size_t kMaxMimeHeaderBytes = 4 * 1024 * 1024;  // kept per message

struct MimePart {
  std::vector<HeaderField> headers;
  std::uint64_t headerStart = 0;  // where the part's own header lines begin in the source
  std::uint64_t bodyStart = 0;  // content range in the source
  std::uint64_t bodyEnd = 0;
  int parent = -1;
  int depth = 0;
  std::string mediaType;         // lower case; defaults applied (text/plain, message/rfc822 in a digest)
  std::string transferEncoding;  // lower case, trimmed
  std::string boundary;          // of a multipart that was split into parts
  bool container = false;
};

}  // namespace ql::mail
