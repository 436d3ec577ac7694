// Entry points of qlmimp32.dll: the COM server of DLLClass and the flat ImportMail that the
// receive module binds by name.
#include <windows.h>

#include <exception>

#include "maildriver/dll_class_win.h"
#include "maildriver/flat_arguments.h"
#include "maildriver/system_import.h"
#include "win/com/server_win.h"

namespace {
// The receive module passes a buffer of this many characters for sResult.
constexpr std::size_t kFlatResultCapacity = 1024;
}  // namespace

QL_COM_SERVER_ENTRY_POINTS(ql::mail::com::kServer)

extern "C" {

// Six hex texts, AddState, two more hex texts (null pointers from the receive module) and the
// result buffer; null texts count as empty.
LONG WINAPI ImportMail(const char* sSourceFile, const char* sDirUser, const char* sDirDest, const char* sDirAttach,
                       const char* sDirTemp, const char* sAccount, LONG AddState, const char* sFileExt,
                       const char* sReserved, char* sResult) {
  auto text = [](const char* s) { return s ? std::string_view(s) : std::string_view(); };
  ql::mail::ImportOutcome outcome;
  try {
    ql::mail::HexImportArguments args{text(sSourceFile), text(sDirUser), text(sDirDest), text(sDirAttach),
                                      text(sDirTemp),    text(sAccount), AddState,       text(sFileExt),
                                      text(sReserved)};
    outcome = ql::mail::importMailOnThisSystem(ql::mail::importRequestFromHex(args));
  } catch (const std::exception& e) {
    outcome = {false, e.what()};
  }
  if (sResult) ql::mail::fillResultText(sResult, kFlatResultCapacity, outcome.text);
  return outcome.ok ? 1 : 0;
}

}  // extern "C"
