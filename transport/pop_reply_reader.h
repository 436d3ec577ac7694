#pragma once
// Reads POP3 answers from a byte stream: status lines and multi-line answers, the latter
// dot-unstuffed and streamed with bounded memory. Status lines and answers kept whole are
// bounded, so a hostile server cannot make them grow without end; a mail's lines are content
// and stream through at any length. The stream's time-out applies to every wait.
#include <array>
#include <cstddef>
#include <string>

#include "transport/byte_stream.h"

namespace ql::transport {

// Line ends of multi-line answers as handed to the caller.
enum class LineMode {
  AsReceived = 0,  // CR LF or a lone LF, as the server sent them
  LfOnly = 1,      // every line ended by LF
  CrLf = 2,        // every line ended by CR LF (a lone LF becomes CR LF)
};

struct PopLimits {
  std::size_t maxReplyLine = 4096;      // status lines (RFC 2449 allows 512)
  // An over-long status line is read away up to this many more bytes and fails its command
  // only; one longer still leaves the connection unusable.
  std::size_t maxSkippedReply = 65536;
  std::size_t maxDataLine = 1u << 20;   // lines of answers kept whole (RFC 5322 allows 998)
  std::size_t maxCollected = 1u << 20;  // answers kept whole in memory, such as a header
};

struct PopFailure {
  int number = 0;  // 0: no failure
  std::string description;
  // A cancelled read consumes nothing, so the answer can be read on later; an over-long status
  // line has been read away whole. Any other failure, a time-out too, leaves the connection
  // unusable: a server that went silent mid-answer cannot be brought back in step.
  bool resumable = false;
};

// The failure for a stream result other than Ok. Only a cancelled read is resumable: a write
// that stopped part-way leaves the server with half a command.
PopFailure streamFailure(const StreamResult& result, bool isRead);

class PopReplyReader {
 public:
  // Bytes asked of the stream at a time: every socket call costs more than copying.
  static constexpr std::size_t kReadSize = 65536;

  // Forgets what was read ahead: after STLS nothing the server sent in the clear may count.
  void discardBuffered() { pos_ = end_ = 0; }

  PopReplyReader(ByteStream& stream, const CancelFlag& cancel, const PopLimits& limits);

  // One status line, without its line end. An over-long one fails with kPopErrLineTooLong,
  // resumable, and `line` holds its first maxReplyLine bytes.
  bool readStatusLine(std::string& line, PopFailure& failure);

  // `lineLimit` bounds each line of the answer; 0 for none (a mail's content).
  void beginData(LineMode mode, std::size_t lineLimit = 0);
  bool inData() const { return inData_; }

  // Up to `capacity` bytes of the multi-line answer. Returns what is at hand rather than block
  // once it has something; `produced` is 0 only when the terminating "." line has been read.
  bool readData(char* out, std::size_t capacity, std::size_t& produced, PopFailure& failure);

 private:
  enum class DataState { LineStart, Dot, DotCr, Mid, Cr, Done };

  bool fill(PopFailure& failure);
  void endLine(bool hadCr);

  ByteStream& stream_;
  const CancelFlag& cancel_;
  PopLimits limits_;
  std::array<char, kReadSize> buf_{};
  std::size_t pos_ = 0, end_ = 0;

  std::string line_;  // status line read so far
  std::size_t skipped_ = 0;  // bytes of an over-long status line read away so far

  bool inData_ = false;
  LineMode mode_ = LineMode::AsReceived;
  std::size_t lineLimit_ = 0;
  DataState state_ = DataState::LineStart;
  std::size_t lineLength_ = 0;
  char pendingOut_[3] = {};
  std::size_t pendingCount_ = 0, pendingPos_ = 0;
};

}  // namespace ql::transport
