/*
 * Each decoder keeps between feed calls whatever it has not finished: a partial quantum, an
 * undecided escape or an incomplete line. It writes decoded bytes to the ByteSink as soon as they
 * complete, and finish flushes or drops what is left. Base64 decoding and encoding share one
 * alphabet and its reverse table. The whole-text helpers run a single feed and finish over a
 * StringSink. decodeBase64Strict rejects malformed input that the streaming decoder would skip.
 */
#include "maildriver/mime/transfer_codecs.h"

#include <array>

#include "base/text.h"

namespace ql::mail {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeBase64Table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  // Every byte outside the 64 alphabet characters keeps -1, which feed skips and
  // decodeBase64Strict rejects. "=" is one of them and is handled before the lookup.
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kBase64 = makeBase64Table();

// Bytes of a quantum of `have` sextets (2, 3 or 4 give 1, 2 or 3 bytes), stored at `out`;
// returns the position behind them.
char* emitSextets(const std::uint8_t* q, int have, char* out) {
  // Entries of q beyond `have` may still hold sextets of an earlier quantum. They only reach bytes
  // at index have-1 and above, which the loop never emits.
  const char b[3] = {static_cast<char>((q[0] << 2) | (q[1] >> 4)),
                     static_cast<char>(((q[1] & 0x0F) << 4) | (q[2] >> 2)),
                     static_cast<char>(((q[2] & 0x03) << 6) | q[3])};
  for (int i = 0; i < have - 1; ++i) *out++ = b[i];
  return out;
}

// Longest run of blanks allowed between "=" and the line end of a soft break.
constexpr std::size_t kMaxSoftBreakBlanks = 200;

}  // namespace

// ---- Base64 ----

void Base64Decoder::feed(std::string_view chunk, ByteSink& out) {
  // One write per chunk: sinks such as files pay per call.
  std::string bytes(chunk.size() / 4 * 3 + 3, '\0');
  char* at = bytes.data();
  for (char c : chunk) {
    if (done_) break;
    if (c == '=') {
      // A pad completes the quantum once at least two sextets are there; then the data ends.
      if (have_ >= 2 && have_ + ++pads_ >= 4) {
        at = emitSextets(quad_, have_, at);
        have_ = 0;
        done_ = true;
      }
      continue;
    }
    int v = kBase64[static_cast<unsigned char>(c)];
    if (v < 0) continue;
    // A data character after an "=" restarts the pad count, so pads split by data never complete a
    // quantum.
    pads_ = 0;
    quad_[have_++] = static_cast<std::uint8_t>(v);
    if (have_ == 4) {
      at = emitSextets(quad_, 4, at);
      have_ = 0;
    }
  }
  if (at != bytes.data()) out.write(std::string_view(bytes.data(), static_cast<std::size_t>(at - bytes.data())));
}

void Base64Decoder::finish(ByteSink& out) {
  if (!done_ && have_ >= 2) {
    for (int i = have_; i < 4; ++i) quad_[i] = 0;
    char bytes[3];
    out.write(std::string_view(bytes, static_cast<std::size_t>(emitSextets(quad_, have_, bytes) - bytes)));
  }
  // A single sextet carries six bits, less than a byte, so it is dropped and only reported through
  // complete().
  if (!done_ && have_ == 1) complete_ = false;
  have_ = 0;
  // done_ makes any later feed ignore its input.
  done_ = true;
}

// ---- quoted-printable ----

void QuotedPrintableDecoder::feed(std::string_view chunk, ByteSink& out) {
  if (held_.empty()) {
    run(chunk, false, out);
  } else {
    // The held "=" and the bytes after it go in front of the new chunk. An escape split across
    // chunks, such as "=4" then "1", therefore decodes as one byte.
    std::string data = std::move(held_);
    held_.clear();
    data.append(chunk);
    run(data, false, out);
  }
}

void QuotedPrintableDecoder::finish(ByteSink& out) {
  std::string data = std::move(held_);
  held_.clear();
  run(data, true, out);
}

void QuotedPrintableDecoder::run(std::string_view d, bool final, ByteSink& out) {
  std::size_t plainStart = 0;
  std::size_t i = 0;
  auto flushPlain = [&](std::size_t end) {
    if (end > plainStart) out.write(d.substr(plainStart, end - plainStart));
  };
  while (i < d.size()) {
    i = d.find('=', i);
    if (i == std::string_view::npos) break;
    flushPlain(i);
    // Look at what follows the "=".
    std::size_t j = i + 1;
    while (j < d.size() && j - i - 1 <= kMaxSoftBreakBlanks && (d[j] == ' ' || d[j] == '\t')) ++j;
    if (j >= d.size() && !final && j - i - 1 <= kMaxSoftBreakBlanks) {
      held_.assign(d.substr(i));  // need more bytes to decide
      return;
    }
    if (j < d.size() && (d[j] == '\n' || (d[j] == '\r' && (j + 1 >= d.size() || d[j + 1] == '\n')))) {
      // A CR at the end of the data may be the first half of CR LF, so the "=" waits for the next
      // chunk.
      if (d[j] == '\r' && j + 1 >= d.size() && !final) {
        held_.assign(d.substr(i));
        return;
      }
      // Skips CR LF, LF, or a lone CR at the end of the final data. The line end of a soft break
      // is dropped together with the "=" and its blanks.
      i = j + (d[j] == '\r' && j + 1 < d.size() ? 2 : 1);  // soft line break
      plainStart = i;
      continue;
    }
    if (j >= d.size() && final) {  // "=" and blanks at the very end: a soft break into nothing
      i = plainStart = d.size();
      break;
    }
    // There are fewer than two bytes after the "=" and more input may come, so the escape cannot
    // be judged yet.
    if (i + 2 >= d.size() && !final) {
      held_.assign(d.substr(i));
      return;
    }
    int hi = i + 1 < d.size() ? ql::hexDigitValue(d[i + 1]) : -1;
    int lo = i + 2 < d.size() ? ql::hexDigitValue(d[i + 2]) : -1;
    if (hi >= 0 && lo >= 0) {
      char b = static_cast<char>(hi * 16 + lo);
      out.write(std::string_view(&b, 1));
      i += 3;
    } else {
      // This branch is also reached for "=" followed by blanks and then other text, such as "= x".
      // The "=" is written, and the blanks and "x" follow as plain text.
      out.write("=");  // not an escape: the "=" stands for itself
      i += 1;
    }
    plainStart = i;
  }
  flushPlain(d.size());
}

std::string decodeQuotedPrintable(std::string_view text) {
  StringSink sink;
  QuotedPrintableDecoder dec;
  dec.feed(text, sink);
  dec.finish(sink);
  return std::move(sink.data());
}

// ---- uudecode ----

void UudecodeDecoder::feed(std::string_view chunk, ByteSink& out) {
  while (!chunk.empty() && state_ != State::kDone) {
    auto nl = chunk.find('\n');
    if (nl == std::string_view::npos) {
      // Lines of uuencoded data are short; a runaway line is cut so memory stays bounded.
      if (partial_.size() < 4096) partial_.append(chunk.substr(0, 4096 - partial_.size()));
      return;
    }
    if (partial_.empty()) {
      // A line that lies wholly inside the chunk is decoded in place, without copying.
      line(chunk.substr(0, nl), out);
    } else {
      if (partial_.size() < 4096) partial_.append(chunk.substr(0, std::min<std::size_t>(nl, 4096 - partial_.size())));
      line(partial_, out);
      partial_.clear();
    }
    chunk.remove_prefix(nl + 1);
  }
}

void UudecodeDecoder::finish(ByteSink& out) {
  if (!partial_.empty() && state_ != State::kDone) line(partial_, out);
  partial_.clear();
  // Input that stops inside the data ends in the same state an "end" line leaves.
  if (state_ == State::kData) state_ = State::kDone;
}

void UudecodeDecoder::line(std::string_view text, ByteSink& out) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (state_ == State::kSeekBegin) {
    if (text.substr(0, 6) != "begin ") return;
    std::string_view rest = text.substr(6);
    std::size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '7') ++n;
    // "begin 644 a.txt" or "begin 644" starts the data; "begin 64x" and "begin  644" do not.
    if (n > 0 && (n == rest.size() || rest[n] == ' ')) state_ = State::kData;
    return;
  }
  if (state_ != State::kData) return;
  std::size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  // A line of only blanks is not empty here. Its length character, a blank, gives count 0, so it
  // adds no bytes.
  if (text.empty() || text.substr(a, b - a) == "end") {
    state_ = State::kDone;
    return;
  }
  auto sextet = [&](std::size_t k) -> unsigned {
    // Positions past the line read as 0, and the mask makes "`" (96 - 32 = 64) read as 0 as well.
    return k < text.size() ? (static_cast<unsigned char>(text[k]) - 32u) & 63u : 0u;
  };
  // The first character gives the byte count; for example, "M" is 77 - 32 = 45. The loop makes
  // three bytes per four characters until it has at least that many, and resize drops the at most
  // two extra.
  std::size_t count = sextet(0);
  std::string bytes;
  bytes.reserve(count + 2);
  for (std::size_t k = 1; bytes.size() < count; k += 4) {
    unsigned c0 = sextet(k), c1 = sextet(k + 1), c2 = sextet(k + 2), c3 = sextet(k + 3);
    bytes += static_cast<char>((c0 << 2) | (c1 >> 4));
    bytes += static_cast<char>(((c1 & 0x0F) << 4) | (c2 >> 2));
    bytes += static_cast<char>(((c2 & 0x03) << 6) | c3);
  }
  bytes.resize(count);
  out.write(bytes);
}

// ---- Base64 encoding ----

void Base64Encoder::emitQuantum(const std::uint8_t* in, int n, ByteSink& out) {
  char q[4];
  q[0] = kAlphabet[in[0] >> 2];
  q[1] = kAlphabet[((in[0] & 0x03) << 4) | (n > 1 ? in[1] >> 4 : 0)];
  // One input byte gives two characters and "==", and two bytes give three characters and "=".
  q[2] = n > 1 ? kAlphabet[((in[1] & 0x0F) << 2) | (n > 2 ? in[2] >> 6 : 0)] : '=';
  q[3] = n > 2 ? kAlphabet[in[2] & 0x3F] : '=';
  out.write(std::string_view(q, 4));
  column_ += 4;
  // Nineteen quanta make 76 characters, so each full line holds exactly 76 before its CR LF.
  if (column_ >= 76) {
    out.write("\r\n");
    column_ = 0;
  }
}

void Base64Encoder::feed(std::string_view chunk, ByteSink& out) {
  for (char c : chunk) {
    held_[have_++] = static_cast<std::uint8_t>(c);
    if (have_ == 3) {
      emitQuantum(held_, 3, out);
      have_ = 0;
    }
  }
}

void Base64Encoder::finish(ByteSink& out) {
  if (have_ > 0) emitQuantum(held_, have_, out);
  have_ = 0;
  // Closes a line that has been started; empty input writes nothing at all.
  if (column_ > 0) out.write("\r\n");
  column_ = 0;
}

std::string encodeBase64(std::string_view bytes) {
  StringSink sink;
  Base64Encoder enc;
  enc.feed(bytes, sink);
  enc.finish(sink);
  return std::move(sink.data());
}

std::optional<std::string> decodeBase64Strict(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  if (text.size() - end > 2) return std::nullopt;
  std::string_view data = text.substr(0, end);
  // A data length of 4k+1 leaves a lone sextet, which no padding can complete.
  if (data.size() % 4 == 1) return std::nullopt;
  // With padding, data and pads must fill whole quanta: "QQ==" and "QUI=" pass, while "QQ=" and
  // "QUI==" fail. Without padding, "QQ" and "QUI" pass.
  if (end != text.size() && (data.size() + text.size() - end) % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(data.size() * 3 / 4 + 2);
  std::uint8_t q[4] = {};
  int have = 0;
  for (char c : data) {
    int v = kBase64[static_cast<unsigned char>(c)];
    // Blanks, line ends and any "=" inside the data fail here, whereas Base64Decoder skips them.
    if (v < 0) return std::nullopt;
    q[have++] = static_cast<std::uint8_t>(v);
    if (have == 4) {
      out += static_cast<char>((q[0] << 2) | (q[1] >> 4));
      out += static_cast<char>(((q[1] & 0x0F) << 4) | (q[2] >> 2));
      out += static_cast<char>(((q[2] & 0x03) << 6) | q[3]);
      have = 0;
    }
  }
  // Two leftover sextets give one byte, and three give two.
  if (have >= 2) {
    out += static_cast<char>((q[0] << 2) | (q[1] >> 4));
    if (have == 3) out += static_cast<char>(((q[1] & 0x0F) << 4) | (q[2] >> 2));
  }
  return out;
}

}  // namespace ql::mail
