#pragma once
// File steps of the driver with the system's error text kept for the message. Paths are
// single-byte strings as the client passes them (ANSI on Windows).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ql::mail {

// True for an existing file that is no directory.
bool fileExists(const std::string& path);
std::optional<std::uint64_t> fileSize(const std::string& path);
bool removeFile(const std::string& path);
// Whole file as bytes; std::nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, std::string_view bytes);
bool renameFile(const std::string& from, const std::string& to);

// The system's description of the last failed file step ("No such file or directory", ...).
std::string lastSystemErrorText();

// "path, description" as the driver reports a failed file step.
std::string fileErrorText(const std::string& path);

// Source of uniform numbers in [0, 1) for the random file names.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual double uniform() = 0;
};

// `dir` & "tmp" & a four-digit number 1..9999 & "~.tmp", drawn again while it exists;
// empty when all 9999 names are taken.
std::string scratchFileName(const std::string& dir, RandomSource& random);

}  // namespace ql::mail
