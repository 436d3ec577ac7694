#pragma once
// The send queue in SendDir: per mail a message file (".snd", its first line the control line
// "X-QLSEND:"), a recipient file (".rcp", records of 256 bytes), and what the send module writes
// back: the header as sent (".hdr") and the recipients still to be served (".prl").
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace ql::send {

// What the first line of a message file says.
struct ControlLine {
  bool isControl = false;  // begins with "X-QLSEND:": the line is not transmitted
  bool hasAccount = false;
  std::string account;
  long dsn = 0;               // non-zero: delivery status notifications wanted
  bool delAfterSend = false;  // no header file, no notification once sent
};

// `line` without its line end.
ControlLine parseControlLine(std::string_view line);

struct QueueEntry {
  std::string base;  // file name without ".snd", lower case
  std::string account;
  long dsn = 0;
  bool delAfterSend = false;  // also for a mail given up before its content was sent
};

// One entry per message file in `sendDir` (ending with a separator), in listing order. A message
// file without an account fails the whole list with "Kein Account angegeben., " and the path.
bool listQueuedMails(const std::string& sendDir, std::vector<QueueEntry>& entries, std::string& errorText);

// Recipient record: state (16-bit, little-endian) at 0, the address padded with blanks at 138;
// the bytes between belong to the main program and are kept as they are.
inline constexpr std::size_t kRecipientRecordSize = 256;
inline constexpr std::size_t kRecipientAddressOffset = 138;
inline constexpr std::size_t kRecipientAddressWidth = 118;
static_assert(kRecipientAddressOffset + kRecipientAddressWidth == kRecipientRecordSize);

enum RecipientState : std::int16_t {
  kRecipientToSend = 0,
  kRecipientAccepted = 1,  // by the server, in the current transmission
  kRecipientRefused = 2,
  kRecipientDone = 3,
};

struct RecipientRecord {
  std::array<char, kRecipientRecordSize> bytes{};

  std::int16_t state() const;
  void setState(std::int16_t state);
  std::string address() const;  // trimmed
  // A record as the main program writes one (address cut to its field, blank-padded).
  static RecipientRecord make(std::int16_t state, std::string_view address);
};

// The recipient file of one mail, open across the transmissions of that mail.
class RecipientFile {
 public:
  bool open(const std::string& path, std::string& errorText);
  void close();
  bool isOpen() const { return file_.is_open(); }
  long count() const { return count_; }  // whole records only
  bool read(long index, RecipientRecord& record);  // index from 0
  bool write(long index, const RecipientRecord& record);
  // Every record in state 1 becomes 3.
  bool markTransmitted();

 private:
  std::fstream file_;
  long count_ = 0;
};

enum class RemainingResult { Failed = 0, Written = 1, NoneLeft = 2 };

// base & ".prl": every record of `recipients` whose state is neither 2 nor 3, in file order, with
// state 0. With none left the file is removed. Errors: the system's text, ", " and the path.
RemainingResult writeRemainingRecipients(const std::string& sendDir, const std::string& base,
                                         RecipientFile& recipients, std::string& errorText);

// A sent mail: its header file written when `header` is given, its message, recipient and
// remaining-recipients files deleted. Errors: the system's text, ", ", the path, CR LF and
// "Fehler beim Speichern des neuen Headers.".
bool finishMail(const std::string& sendDir, const std::string& base, const std::string* header,
                std::string& errorText);

// Deletes every ".snd" and ".rcp" file in `sendDir`.
void clearQueue(const std::string& sendDir);

// The header part of the message (up to the first empty line), gathered from the transmitted
// bytes as they pass; bounded, since a file without an empty line is all header.
class HeaderCollector {
 public:
  static constexpr std::size_t kMaxHeader = 1u << 20;
  void add(std::string_view bytes);
  bool complete() const { return complete_; }
  // Continuation lines joined with one blank, leading blanks and tabs removed, CR LF after each.
  std::string text() const;

 private:
  std::string raw_;
  bool complete_ = false;
};

// The message file as transmitted: read in chunks of BufferLen bytes, the control line left out
// however the chunks cut it, the header collected on the way.
class QueuedMessageReader {
 public:
  enum class Status { Chunk, End, Failed };

  // The account's "BufferLen"; 0 or less reads in chunks of kDefaultBufferLen.
  static constexpr int kDefaultBufferLen = 8192;
  bool open(const std::string& path, int bufferLen, std::string& errorText);
  // The next chunk's transmitted bytes (empty while the control line is being skipped).
  Status next(std::string& chunk, std::string& errorText);
  // Bytes read of the file, in percent, rounded down; an empty file is 100.
  int percent() const;
  const HeaderCollector& header() const { return header_; }
  const ControlLine& control() const { return control_; }  // once the first line was read

 private:
  enum class FirstLine { Deciding, Skipping, Passed };

  std::vector<char> fileBuffer_;  // the stream's own: declared first, so that it outlives the stream
  std::ifstream file_;
  std::string path_;
  std::vector<char> buffer_;
  std::uint64_t size_ = 0, read_ = 0;
  FirstLine firstLine_ = FirstLine::Deciding;
  std::string held_;  // the first line's bytes until it is known whether it is the control line
  ControlLine control_;
  HeaderCollector header_;
};

}  // namespace ql::send
