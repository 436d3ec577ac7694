#pragma once
// Whole-file reads and crash-safe whole-file writes for the transport's small data files.
// Kept behind these few functions so that the Windows build can swap in its own path handling.
#include <functional>
#include <string>
#include <string_view>

namespace ql::transport {

struct FileReadResult {
  bool ok = false;
  bool notFound = false;     // set together with !ok when the file does not exist
  std::string bytes;         // the whole file, when ok
  std::string errorText;     // the system's error text, when !ok and not notFound
};

// Reads the file as raw bytes.
FileReadResult readWholeFile(const std::string& path);

// The reader used by the account and register code; tests and the Windows side may pass their own.
using FileReader = std::function<FileReadResult(const std::string& path)>;

// Writes `bytes` to path + ".tmp", then renames it over `path`, so that a crash leaves either the
// old or the new file, never a half-written one. Returns empty on success, else the system's
// error text.
std::string writeFileReplacing(const std::string& path, std::string_view bytes);

bool fileExists(const std::string& path);

// Deletes the file; a file that is not there counts as deleted. Returns empty or the error text.
std::string removeFile(const std::string& path);

}  // namespace ql::transport
