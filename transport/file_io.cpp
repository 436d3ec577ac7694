#include "transport/file_io.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace ql::transport {
namespace fs = std::filesystem;

namespace {

// Turning a narrow name into a path may throw where the platform's names are wide; such a name
// is reported like any other error.
fs::file_type typeOf(const std::string& path, std::string& error) {
  try {
    std::error_code ec;
    return fs::status(path, ec).type();
  } catch (const std::exception& e) {
    error = e.what();
    return fs::file_type::unknown;
  }
}

}  // namespace

FileReadResult readWholeFile(const std::string& path) {
  FileReadResult r;
  const auto type = typeOf(path, r.errorText);
  if (!r.errorText.empty()) return r;
  if (type == fs::file_type::not_found) {
    r.notFound = true;
    return r;
  }
  if (type == fs::file_type::directory) {
    r.errorText = std::make_error_code(std::errc::is_a_directory).message();
    return r;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.errorText = std::error_code(errno ? errno : EIO, std::generic_category()).message();
    return r;
  }
  r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    r.errorText = std::make_error_code(std::errc::io_error).message();
    r.bytes.clear();
    return r;
  }
  r.ok = true;
  return r;
}

std::string writeFileReplacing(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".tmp";
  {
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return std::error_code(errno ? errno : EIO, std::generic_category()).message();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temp, ignored);
      return std::make_error_code(std::errc::io_error).message();
    }
  }
  try {
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (!ec) return {};
    std::error_code ignored;
    fs::remove(temp, ignored);
    return ec.message();
  } catch (const std::exception& e) {
    std::remove(temp.c_str());
    return e.what();
  }
}

bool fileExists(const std::string& path) {
  std::string error;
  return typeOf(path, error) == fs::file_type::regular;
}

std::string removeFile(const std::string& path) {
  try {
    std::error_code ec;
    fs::remove(path, ec);
    return ec ? ec.message() : std::string();
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace ql::transport
