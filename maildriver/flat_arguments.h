#pragma once
// The argument conventions of the ImportMail entry: hex-encoded texts in, a fixed-capacity
// result text out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "maildriver/import_run.h"

namespace ql::mail {

// Each pair of hexadecimal digits back to the character of that code; an incomplete or
// non-hex pair is dropped.
std::string decodeHexArgument(std::string_view hex);

// The arguments of ImportMail as they arrive, sResult aside: every text hex-encoded.
struct HexImportArguments {
  std::string_view sourceFile, dirUser, dirDest, dirAttach, dirTemp, account;
  std::int32_t addState = 0;
  std::string_view fileExt, reserved;
};

ImportRequest importRequestFromHex(const HexImportArguments& args);

// Writes `text`, a character 0 and blanks into a buffer of `capacity` characters. A text that
// does not fit is cut so that the 0 still does: callers read up to the first 0.
void fillResultText(char* buffer, std::size_t capacity, std::string_view text);

}  // namespace ql::mail
