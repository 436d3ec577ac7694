#pragma once
// Where decoded bytes go: a string for texts, a file for attachment contents. Decoders write
// through this so a large part never has to sit in memory.
#include <cstdio>
#include <string>
#include <string_view>

namespace ql::mail {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { data_.append(bytes); }
  std::string& data() { return data_; }

 private:
  std::string data_;
};

// Writes a file from scratch. A failed write is remembered and later writes are dropped;
// close() reports whether everything reached the disk.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(const std::string& path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  void write(std::string_view bytes) override;
  bool close();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace ql::mail
