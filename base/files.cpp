#include "base/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/system_error.h"

namespace ql {
namespace fs = std::filesystem;

namespace {

// The C runtime's stat takes narrow names as the system's code page, like fopen does (the
// standard library's paths would read them otherwise on Windows).
fs::file_type typeOf(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? fs::file_type::directory : fs::file_type::regular;
  if (errno == ENOENT || errno == ENOTDIR) return fs::file_type::not_found;
  error = errnoText(errno);
  return fs::file_type::unknown;
}

// Closes `f`; its failure counts as a write error.
bool closeFile(std::FILE* f) { return std::fclose(f) == 0; }

}  // namespace

FileReadResult readWholeFile(const std::string& path) {
  FileReadResult r;
  const auto type = typeOf(path, r.errorText);
  if (!r.errorText.empty()) return r;
  if (type == fs::file_type::not_found) {
    r.notFound = true;
    r.errorText = errnoText(ENOENT);
    return r;
  }
  if (type == fs::file_type::directory) {
    r.errorText = errnoText(EISDIR);
    return r;
  }
  clearFileError();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    r.errorText = lastFileErrorText();
    return r;
  }
  char buffer[64 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) r.bytes.append(buffer, n);
  if (std::ferror(f)) {
    r.errorText = lastFileErrorText();
    r.bytes.clear();
    std::fclose(f);
    return r;
  }
  std::fclose(f);
  r.ok = true;
  return r;
}

std::string writeWholeFile(const std::string& path, std::string_view bytes) {
  clearFileError();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return lastFileErrorText();
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = closeFile(f) && ok;
  return ok ? std::string() : lastFileErrorText();
}

std::string writeFileReplacing(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".tmp";
  if (std::string error = writeWholeFile(temp, bytes); !error.empty()) {
    std::remove(temp.c_str());
    return error;
  }
  try {
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (!ec) return {};
    std::error_code ignored;
    fs::remove(temp, ignored);
    return errorCodeText(ec);
  } catch (const std::exception& e) {
    std::remove(temp.c_str());
    return e.what();
  }
}

std::string renameFile(const std::string& from, const std::string& to) {
  clearFileError();
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : lastFileErrorText();
}

std::string removeFile(const std::string& path) {
  try {
    std::error_code ec;
    fs::remove(path, ec);
    return ec ? errorCodeText(ec) : std::string();
  } catch (const std::exception& e) {
    return e.what();
  }
}

bool fileExists(const std::string& path) {
  std::string error;
  const auto type = typeOf(path, error);
  return type != fs::file_type::not_found && type != fs::file_type::none && type != fs::file_type::unknown &&
         type != fs::file_type::directory;
}

bool pathExists(const std::string& path) {
  std::string error;
  const auto type = typeOf(path, error);
  return type != fs::file_type::not_found && type != fs::file_type::none && type != fs::file_type::unknown;
}

std::optional<std::uint64_t> fileSize(const std::string& path, std::string& errorText) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return static_cast<std::uint64_t>(st.st_size);
  errorText = errnoText(errno);
  return std::nullopt;
}

std::vector<std::string> fileNamesIn(const std::string& dir) {
  std::vector<std::string> names;
  try {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (!it->is_directory(ec)) names.push_back(it->path().filename().string());
  } catch (const std::exception&) {
    // a folder name that cannot be turned into a path holds nothing we can list
  }
  return names;
}

}  // namespace ql
