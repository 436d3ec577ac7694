/*
 * Converts between BSTRs and narrow text in a given code page, first measuring the output and then
 * converting into a buffer of that size.
 */
#include "win/com/bstr_win.h"

namespace ql::win::com {

std::string toAnsi(BSTR text, UINT codePage) {
  if (!text) return {};
  const int len = static_cast<int>(SysStringLen(text));
  // A null BSTR and an empty one both give empty text.
  if (len == 0) return {};
  const int n = WideCharToMultiByte(codePage, 0, text, len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text, len, out.data(), n, nullptr, nullptr);
  return out;
}

BSTR toBstr(std::string_view ansi, UINT codePage) {
  const int len = static_cast<int>(ansi.size());
  const int n = len ? MultiByteToWideChar(codePage, 0, ansi.data(), len, nullptr, 0) : 0;
  // Empty input still allocates a BSTR of length zero.
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (out && n) MultiByteToWideChar(codePage, 0, ansi.data(), len, out, n);
  return out;
}

void assignBstr(BSTR* target, std::string_view ansi, UINT codePage) {
  if (!target) return;
  SysFreeString(*target);
  *target = toBstr(ansi, codePage);
}

}  // namespace ql::win::com
