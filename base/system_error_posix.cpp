#include <cerrno>
#include <cstring>

#include "base/system_error.h"

namespace ql {

std::string systemErrorText(int code) { return std::strerror(code); }

std::string errnoText(int errnoValue) { return std::strerror(errnoValue); }

std::string errorCodeText(const std::error_code& ec) { return ec.message(); }

void clearFileError() { errno = 0; }

std::string lastFileErrorText() { return std::strerror(errno ? errno : EIO); }

}  // namespace ql
