#pragma once
// Reads the messages of an Outlook Express 5/6 folder file (".dbx"): the header, the index tree
// of item records, and each message's chain of data blocks. The file is not trusted: loops,
// offsets and lengths outside the file and counts the file cannot hold end the index walk or
// the one message with a text, never a hang or a read beyond the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ql::importer {

// Random access to the bytes of a folder file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Exactly n bytes at offset, or false.
  virtual bool read(std::uint64_t offset, void* buffer, std::size_t n) = 0;
};

std::unique_ptr<ByteSource> bytesSource(std::string bytes);
// Null when the file cannot be opened.
std::unique_ptr<ByteSource> fileSource(const std::string& path);

class DbxReader {
 public:
  // A null source (a missing file) fails to open without a text.
  explicit DbxReader(std::unique_ptr<ByteSource> source);

  // Reads the header and the index. False with errorText() when the file is no folder file of
  // Outlook Express 5 or 6. A damaged index keeps the items found before the damage and says so
  // in indexDamage().
  bool open();
  // The items the index names, in the order of the walk.
  std::size_t messageCount() const { return items_.size(); }
  // Item n's raw message. False with errorText() when its record or data blocks are damaged.
  bool extract(std::size_t n, std::string& message);
  // Writes item n's message to path; on failure nothing stays at path.
  bool extractToFile(std::size_t n, const std::string& path);

  const std::string& errorText() const { return error_; }
  const std::string& indexDamage() const { return indexDamage_; }
  std::uint32_t highestMailId() const { return highestId_; }
  std::uint32_t headerFileSize() const { return headerSize_; }
  std::uint32_t headerItemCount() const { return headerCount_; }

 private:
  bool fail(const char* text);
  bool u32(std::uint64_t offset, std::uint32_t& value);
  bool firstBlock(std::uint32_t record, std::uint32_t& block);
  void walkIndex(std::uint32_t root);

  std::unique_ptr<ByteSource> source_;
  std::uint64_t size_ = 0;
  std::string error_;
  std::string indexDamage_;
  std::uint32_t highestId_ = 0, headerSize_ = 0, headerCount_ = 0, root_ = 0;
  std::vector<std::uint32_t> items_;
};

}  // namespace ql::importer
