#pragma once
// A mail as it arrives from the server in chunks, written to its temporary file with CR LF line
// ends, its header collected on the way.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ql::receive {

// Turns CR LF, a lone CR and a lone LF each into one CR LF, also when a CR LF is split between
// two chunks. (Converting CR to LF and then LF to CR LF would double the line ends of mails that
// mix them, and could end their header early.)
class LineEndNormalizer {
 public:
  void feed(std::string_view chunk, std::string& out);
  void finish(std::string& out);  // a CR at the very end

 private:
  bool pendingCr_ = false;
};

// The header of a mail: the text up to and including the CR LF of its last line, once the empty
// line after it has arrived. An endless header stops being collected.
class HeaderCollector {
 public:
  void feed(std::string_view normalized);
  bool complete() const { return complete_; }
  const std::string& header() const { return header_; }

 private:
  std::string header_;
  bool complete_ = false;
  bool givenUp_ = false;
};

// The raw mail as the server sent it, line ends made CR LF; not the client's stored mail file.
// A failed step leaves its reason for lastFileErrorText() of base/system_error.h.
// With a memory limit, a mail no longer than the limit stays in memory and no file is made: the
// import takes it from there. A longer one goes to the file once it passes the limit.
class RawMailWriter {
 public:
  RawMailWriter() = default;
  RawMailWriter(const RawMailWriter&) = delete;
  RawMailWriter& operator=(const RawMailWriter&) = delete;
  ~RawMailWriter() { discard(); }

  // `expectedBytes`, the size the server announced (0: unknown), spares the memory its growing.
  bool open(const std::string& path, std::size_t memoryLimit = 0, std::size_t expectedBytes = 0);
  bool write(std::string_view chunk);
  // Writes what is pending and closes; false when the file could not be written completely.
  // A finished file belongs to the caller; an unfinished one is deleted with the writer.
  bool finish();
  // Closes and deletes the unfinished file: a mail is stored whole or not at all.
  void discard();

  const HeaderCollector& header() const { return header_; }
  // After finish(): whether the mail stayed in memory, and its bytes (taken once).
  bool inMemory() const { return inMemory_; }
  std::string takeBytes() { return std::move(memory_); }

 private:
  bool createFile();
  bool put(const std::string& bytes);

  std::FILE* file_ = nullptr;
  std::string path_;
  LineEndNormalizer lineEnds_;
  HeaderCollector header_;
  std::string buffer_;
  std::vector<char> fileBuffer_;  // the stream's buffer, kept for the next mail
  bool failed_ = false;
  std::size_t memoryLimit_ = 0;
  bool inMemory_ = false;
  std::string memory_;
};

}  // namespace ql::receive
