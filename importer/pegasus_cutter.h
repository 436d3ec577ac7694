#pragma once
// Cuts a Pegasus Mail folder file (".pmm") into single raw messages: a 128-byte header, then
// the messages, each ended by the byte 26. Every byte 26 ends a message, wherever it stands (the
// format has no way to hold one inside a message); line ends become CR LF. The text behind the
// last byte 26 is a message of its own when the file ends without one and that text is not
// empty. A file of no more than its header is an empty folder: no message.
#include <cstdint>
#include <string>
#include <string_view>

#include "importer/mailbox_cutter.h"

namespace ql::importer {

inline constexpr std::size_t kPegasusHeaderSize = 128;
inline constexpr char kPegasusSeparator = 26;

class PegasusCutter {
 public:
  // sourceSize: the whole file's, header included; `consumed` counts from the file's start.
  PegasusCutter(std::uint64_t sourceSize, MailSink sink);

  // The file's bytes in pieces of any size, from its first byte. False once the sink has
  // asked to stop.
  bool feed(std::string_view bytes);
  bool finish();

  std::uint64_t mails() const { return mails_; }

 private:
  bool handOver();

  std::uint64_t size_;
  MailSink sink_;
  std::uint64_t position_ = 0;
  bool pendingCr_ = false;  // a CR ended the last piece: a LF may follow in the next one
  std::string mail_;
  bool stopped_ = false;
  std::uint64_t mails_ = 0;
};

// Reads a whole folder file through the cutter in 2048-byte pieces. False when the file cannot
// be read.
bool cutPegasusFile(const std::string& path, const MailSink& sink);

}  // namespace ql::importer
