/*
 * Thin file helpers over the C library and stat. Each failing helper stores errno in a
 * thread-local value. lastSystemErrorText and fileErrorText turn the stored value into a message,
 * so they belong right after the failing helper, on the same thread.
 */
#include "maildriver/file_ops.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ql::mail {
namespace {
// Successful calls do not reset this value.
thread_local int lastErrno = 0;  // like the run state: one per thread
}

bool fileExists(const std::string& path) {
  struct stat st {};
  // A directory of that name does not count as a file, so a name held by a directory is reported
  // as free.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    lastErrno = errno;
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

bool removeFile(const std::string& path) {
  if (std::remove(path.c_str()) == 0) return true;
  lastErrno = errno;
  return false;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    lastErrno = errno;
    return std::nullopt;
  }
  std::string data;
  char buf[64 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  // After a read error the code is recorded and no partial data is returned.
  bool ok = !std::ferror(f);
  if (!ok) lastErrno = errno;
  std::fclose(f);
  if (!ok) return std::nullopt;
  return data;
}

bool writeWholeFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    lastErrno = errno;
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0) ok = false;
  // When errno is 0 here, EIO is stored so that the error text still names a failure.
  if (!ok) lastErrno = errno ? errno : EIO;
  return ok;
}

bool renameFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  lastErrno = errno;
  return false;
}

// With no error stored yet, the text for EIO is given.
std::string lastSystemErrorText() { return std::strerror(lastErrno ? lastErrno : EIO); }

std::string fileErrorText(const std::string& path) { return path + ", " + lastSystemErrorText(); }

std::string scratchFileName(const std::string& dir, RandomSource& random) {
  auto nameOf = [&](int n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", n);
    return dir + "tmp" + digits + "~.tmp";
  };
  for (int draw = 0; draw < 20000; ++draw) {
    // A draw of 0.25 gives static_cast<int>(2499.75) + 1 = 2500, so the name is "tmp2500~.tmp".
    std::string path = nameOf(static_cast<int>(random.uniform() * 9999) + 1);
    if (!fileExists(path)) return path;
  }
  // Nearly every number taken (or a stuck generator): look for a free one in order.
  for (int n = 1; n <= 9999; ++n)
    if (!fileExists(nameOf(n))) return nameOf(n);
  // When every number from 1 to 9999 is taken, EEXIST is stored so that fileErrorText explains the
  // empty result.
  lastErrno = EEXIST;
  return {};
}

}  // namespace ql::mail
