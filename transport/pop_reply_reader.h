#pragma once
// Reads POP3 answers from a byte stream: status lines and multi-line answers, the latter
// dot-unstuffed and streamed with bounded memory. Every line is bounded, so a hostile server can
// neither make it grow without end nor make it wait for ever (the stream's time-out applies).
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
  std::size_t maxDataLine = 1u << 20;   // lines inside a mail (RFC 5322 allows 998; real mails exceed it)
  std::size_t maxCollected = 1u << 20;  // answers kept whole in memory, such as a header
};

struct PopFailure {
  int number = 0;  // 0: no failure
  std::string description;
  // Cancelled and timed-out reads consume nothing, so the answer can be read on later;
  // any other failure leaves the connection unusable.
  bool resumable = false;
};

// The failure for a stream result other than Ok. Only a read that waited (time-out, cancel) is
// resumable: a write that stopped part-way leaves the server with half a command.
PopFailure streamFailure(const StreamResult& result, bool isRead);

class PopReplyReader {
 public:
  // Bytes asked of the stream at a time: every socket call costs more than copying.
  static constexpr std::size_t kReadSize = 65536;

  // Forgets what was read ahead: after STLS nothing the server sent in the clear may count.
  void discardBuffered() { pos_ = end_ = 0; }

  PopReplyReader(ByteStream& stream, const CancelFlag& cancel, const PopLimits& limits);

  // One status line, without its line end.
  bool readStatusLine(std::string& line, PopFailure& failure);

  void beginData(LineMode mode);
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

  bool inData_ = false;
  LineMode mode_ = LineMode::AsReceived;
  DataState state_ = DataState::LineStart;
  std::size_t lineLength_ = 0;
  char pendingOut_[3] = {};
  std::size_t pendingCount_ = 0, pendingPos_ = 0;
};

}  // namespace ql::transport
