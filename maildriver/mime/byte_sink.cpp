/*
 * Implements FileSink, which writes bytes to a file opened with "wb" and remembers a failed write
 * so that close can report it.
 */
#include "maildriver/mime/byte_sink.h"

namespace ql::mail {

FileSink::FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::write(std::string_view bytes) {
  if (!file_ || failed_ || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

bool FileSink::close() {
  if (!file_) return false;
  bool ok = std::fclose(file_) == 0 && !failed_;
  // Cleared so the destructor does not close the file a second time.
  file_ = nullptr;
  return ok;
}

}  // namespace ql::mail
