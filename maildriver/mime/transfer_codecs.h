#pragma once
// Content-transfer codings as streaming filters: bytes are fed in chunks of any size and the
// decoded bytes go straight on to a sink, so attachment size never shows in memory use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "maildriver/mime/byte_sink.h"

namespace ql::mail {

class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  virtual void feed(std::string_view chunk, ByteSink& out) = 0;
  // End of input: flushes what was held back for lack of look-ahead.
  virtual void finish(ByteSink& out) = 0;
};

// Base64 as mail programs write it: characters outside the alphabet (line ends, blanks) are
// skipped, a completed padding ends the data, and missing padding at the end is tolerated.
class Base64Decoder final : public StreamDecoder {
 public:
  void feed(std::string_view chunk, ByteSink& out) override;
  void finish(ByteSink& out) override;
  // False when the data ended with a lone sixth of a quantum, which carries no whole byte.
  bool complete() const { return complete_; }

 private:
  std::uint8_t quad_[4] = {};
  int have_ = 0;
  int pads_ = 0;
  bool done_ = false;
  bool complete_ = true;
};

// Quoted-printable (RFC 2045): "=XX" with upper- or lower-case hex becomes that byte, "=" before
// the line end (blanks between are allowed) is a soft break; any other "=" stays as it is.
// Line ends and blanks are kept as they stand.
class QuotedPrintableDecoder final : public StreamDecoder {
 public:
  void feed(std::string_view chunk, ByteSink& out) override;
  void finish(ByteSink& out) override;

 private:
  void run(std::string_view data, bool final, ByteSink& out);
  std::string held_;  // an "=" whose meaning the next bytes decide
};

// uuencoded data: skips to the first "begin <octal mode> ..." line, decodes the data lines and
// stops at the "end" line, an empty line or the end of input.
class UudecodeDecoder final : public StreamDecoder {
 public:
  void feed(std::string_view chunk, ByteSink& out) override;
  void finish(ByteSink& out) override;
  bool foundBegin() const { return state_ != State::kSeekBegin; }

 private:
  enum class State { kSeekBegin, kData, kDone };
  void line(std::string_view text, ByteSink& out);
  State state_ = State::kSeekBegin;
  std::string partial_;
};

// Encodes Base64 in lines of 76 characters, each ended by CR LF.
class Base64Encoder {
 public:
  void feed(std::string_view chunk, ByteSink& out);
  void finish(ByteSink& out);

 private:
  void emitQuantum(const std::uint8_t* in, int n, ByteSink& out);
  std::uint8_t held_[3] = {};
  int have_ = 0;
  int column_ = 0;
};

// Whole-text helpers.
std::string decodeQuotedPrintable(std::string_view text);
std::string encodeBase64(std::string_view bytes);

// Strict Base64 of an encoded word: only alphabet characters followed by at most two "=";
// missing padding is accepted, anything else is no Base64 (std::nullopt).
std::optional<std::string> decodeBase64Strict(std::string_view text);

}  // namespace ql::mail
