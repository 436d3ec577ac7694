// The Simple MAPI exports. Only sending is real: MAPISendMail(W) hands the mail to the main
// program; logon, name resolution and freeing are answered simply, everything else with the
// interface's error codes.
#include <windows.h>
#include <mapi.h>

#include <cstring>
#include <new>
#include <string>

#include "mapi/mapi_codes.h"
#include "mapi/mapi_library_win.h"
#include "mapi/mapi_texts.h"
#include "mapi/mapi_w_win.h"
#include "mapi/send_mail_win.h"

using namespace ql::mapi;

namespace {

// Treats a null text from the caller as empty.
std::string text(LPCSTR s) { return s ? s : ""; }

// For exports with a fixed answer: takes the result and log message for that export, logs the
// message and returns the result.
ULONG fixed(FixedExport which) {
  FixedAnswer answer = fixedAnswer(which);
  library().log(answer.logMessage);
  return answer.result;
}

HWND ownerOf(ULONG_PTR uiParam) {
  HWND hwnd = reinterpret_cast<HWND>(uiParam);
  // Only a handle that is a live window is passed on as owner; anything else becomes null.
  return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

// Wide text in the ANSI code page; false when a character has no place in it (no "?" goes
// into an address or a path).
bool toAnsi(PCWSTR wide, std::string* out) {
  out->clear();
  if (!wide || !*wide) return true;
  BOOL lost = FALSE;
  // With length -1 the first call measures the size including the terminator. WC_NO_BEST_FIT_CHARS
  // together with the lost flag rejects any character that would be replaced.
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  out->resize(n);
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out->data(), n, nullptr, &lost);
  // n counted the terminating NUL, so the string is cut back by one.
  out->resize(n - 1);
  return !lost;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // The registry read and the load log lines happen once, at process attach; other reasons do
  // nothing.
  if (reason == DLL_PROCESS_ATTACH) library().load();
  return TRUE;
}

extern "C" {

ULONG WINAPI MAPILogon(ULONG_PTR, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS, ULONG, LPLHANDLE lplhSession) {
  // Profile and password are kept for later, and every caller gets the same session handle; a null
  // out-pointer is tolerated.
  library().setLogon(text(lpszProfileName), text(lpszPassword));
  if (lplhSession) *lplhSession = kSessionHandle;
  library().log(logonMessage(text(lpszProfileName)));  // never the password
  return kSuccess;
}

ULONG WINAPI MAPILogoff(LHANDLE, ULONG_PTR, FLAGS, ULONG) { return fixed(FixedExport::Logoff); }

// The ANSI send copies texts as they are, with null becoming empty. The recipient and file counts
// are read only when their arrays are non-null, and MAPI_DIALOG selects the editor.
ULONG WINAPI MAPISendMail(LHANDLE, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags, ULONG) {
  if (!lpMessage) {
    library().log(sendFailedMessage("MAPISendMail", kInvalidMessage, ""));
    return kInvalidMessage;
  }
  SendRequest request;
  request.owner = ownerOf(ulUIParam);
  request.openInEditor = (flFlags & kDialogFlag) != 0;
  request.subject = text(lpMessage->lpszSubject);
  request.body = text(lpMessage->lpszNoteText);
  if (lpMessage->lpRecips)
    for (ULONG i = 0; i < lpMessage->nRecipCount; ++i)
      request.recipients.push_back({text(lpMessage->lpRecips[i].lpszName), text(lpMessage->lpRecips[i].lpszAddress)});
  if (lpMessage->lpFiles)
    for (ULONG i = 0; i < lpMessage->nFileCount; ++i) request.attachments.push_back(text(lpMessage->lpFiles[i].lpszPathName));
  try {
    // sendMail's result is the export's result; running out of memory there gives
    // kInsufficientMemory.
    return sendMail("MAPISendMail", request);
  } catch (const std::bad_alloc&) {
    return kInsufficientMemory;
  }
}

// The wide send converts each text to ANSI first, and the first one that cannot be converted stops
// the call. The log names a failing recipient or file by its 1-based number, e.g. the third
// recipient gives "Empfänger 3".
ULONG WINAPI MAPISendMailW(LHANDLE, ULONG_PTR ulUIParam, lpMapiMessageW lpMessage, FLAGS flFlags, ULONG) {
  const char* call = "MAPISendMailW";
  if (!lpMessage) {
    library().log(sendFailedMessage(call, kInvalidMessage, ""));
    return kInvalidMessage;
  }
  try {
    SendRequest request;
    request.owner = ownerOf(ulUIParam);
    request.openInEditor = (flFlags & kDialogFlag) != 0;
    // The subject or body failing to convert gives kFailure.
    if (!toAnsi(lpMessage->lpszSubject, &request.subject) || !toAnsi(lpMessage->lpszNoteText, &request.body)) {
      library().log(sendFailedMessage(call, kFailure, "Betreff oder Text nicht in der ANSI-Codepage darstellbar"));
      return kFailure;
    }
    if (lpMessage->lpRecips)
      for (ULONG i = 0; i < lpMessage->nRecipCount; ++i) {
        Recipient r;
        if (!toAnsi(lpMessage->lpRecips[i].lpszName, &r.name) ||
            !toAnsi(lpMessage->lpRecips[i].lpszAddress, &r.address)) {
          library().log(sendFailedMessage(call, kInvalidRecips, "Empf\xE4nger " + std::to_string(i + 1)));
          return kInvalidRecips;
        }
        request.recipients.push_back(r);
      }
    if (lpMessage->lpFiles)
      for (ULONG i = 0; i < lpMessage->nFileCount; ++i) {
        std::string path;
        if (!toAnsi(lpMessage->lpFiles[i].lpszPathName, &path)) {
          library().log(sendFailedMessage(call, kAttachmentOpenFailure, "Anlage " + std::to_string(i + 1)));
          return kAttachmentOpenFailure;
        }
        request.attachments.push_back(path);
      }
    return sendMail(call, request);
  } catch (const std::bad_alloc&) {
    return kInsufficientMemory;
  }
}

ULONG WINAPI MAPISendDocuments(ULONG_PTR, LPSTR, LPSTR, LPSTR, ULONG) { return fixed(FixedExport::SendDocuments); }

ULONG WINAPI MAPIFindNext(LHANDLE, ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPSTR) {
  return fixed(FixedExport::FindNext);
}

ULONG WINAPI MAPIReadMail(LHANDLE, ULONG_PTR, LPSTR, FLAGS, ULONG, lpMapiMessage* lppMessage) {
  // The out-pointer is cleared before answering, so the caller never reads an old value.
  if (lppMessage) *lppMessage = nullptr;
  return fixed(FixedExport::ReadMail);
}

ULONG WINAPI MAPISaveMail(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG, LPSTR) {
  return fixed(FixedExport::SaveMail);
}

ULONG WINAPI MAPIDeleteMail(LHANDLE, ULONG_PTR, LPSTR, FLAGS, ULONG) { return fixed(FixedExport::DeleteMail); }

// Frees what MAPIResolveName handed out; any other pointer is left alone.
ULONG WINAPI MAPIFreeBuffer(LPVOID pv) {
  // release leaves foreign pointers alone and its result is ignored; the fixed answer is returned
  // either way.
  library().buffers().release(pv);
  return fixed(FixedExport::FreeBuffer);
}

ULONG WINAPI MAPIAddress(LHANDLE, ULONG_PTR, LPSTR, ULONG, LPSTR, ULONG, lpMapiRecipDesc, FLAGS, ULONG,
                         LPULONG lpnNewRecips, lpMapiRecipDesc* lppNewRecips) {
  // Both out-values are cleared so a caller sees no recipients.
  if (lpnNewRecips) *lpnNewRecips = 0;
  if (lppNewRecips) *lppNewRecips = nullptr;
  return fixed(FixedExport::Address);
}

ULONG WINAPI MAPIDetails(LHANDLE, ULONG_PTR, lpMapiRecipDesc, FLAGS, ULONG) { return fixed(FixedExport::Details); }

// A record of class MAPI_TO whose name and address are the given name: one block with the
// record and its own copy of the text, so the caller may free or change its string at once.
ULONG WINAPI MAPIResolveName(LHANDLE, ULONG_PTR, LPSTR lpszName, FLAGS, ULONG, lpMapiRecipDesc* lppRecip) {
  if (!lppRecip) {
    library().log(sendFailedMessage("MAPIResolveName", kFailure, text(lpszName)));
    return kFailure;
  }
  std::string name = text(lpszName);
  // One block holds the record with the text right after it. For "Hans" that is
  // sizeof(MapiRecipDesc) + 5 bytes, so one MAPIFreeBuffer frees both.
  void* block = library().buffers().allocate(sizeof(MapiRecipDesc) + name.size() + 1);
  if (!block) return kInsufficientMemory;
  auto* recip = static_cast<MapiRecipDesc*>(block);
  char* copy = reinterpret_cast<char*>(recip + 1);
  std::memcpy(copy, name.c_str(), name.size() + 1);
  recip->ulRecipClass = MAPI_TO;
  recip->lpszName = copy;
  // Name and address share the one copy.
  recip->lpszAddress = copy;
  recip->ulEIDSize = 0;
  recip->lpEntryID = nullptr;
  *lppRecip = recip;
  library().log(resolvedMessage(name));
  return kSuccess;
}

}  // extern "C"
