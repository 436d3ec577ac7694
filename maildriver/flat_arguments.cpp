#include "maildriver/flat_arguments.h"

#include <cstring>

#include "base/text.h"

namespace ql::mail {

std::string decodeHexArgument(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = ql::hexDigitValue(hex[i]), lo = ql::hexDigitValue(hex[i + 1]);
    if (hi >= 0 && lo >= 0) out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

ImportRequest importRequestFromHex(const HexImportArguments& args) {
  ImportRequest r;
  r.sourceFile = decodeHexArgument(args.sourceFile);
  r.dirUser = decodeHexArgument(args.dirUser);
  r.dirDest = decodeHexArgument(args.dirDest);
  r.dirAttach = decodeHexArgument(args.dirAttach);
  r.dirTemp = decodeHexArgument(args.dirTemp);
  r.account = decodeHexArgument(args.account);
  r.addState = args.addState;
  r.fileExt = decodeHexArgument(args.fileExt);
  r.reserved = decodeHexArgument(args.reserved);
  return r;
}

void fillResultText(char* buffer, std::size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  const std::size_t n = std::min(capacity - 1, text.size());
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  std::memset(buffer + n + 1, ' ', capacity - n - 1);
}

}  // namespace ql::mail
