#pragma once
// The wide-character records of MAPISendMailW (not in mingw-w64's <mapi.h>), laid out as the
// published interface has them: the ANSI records with wide texts.
#include <windows.h>
#include <mapi.h>

extern "C" {

typedef struct {
  ULONG ulReserved;
  ULONG ulRecipClass;
  PWSTR lpszName;
  PWSTR lpszAddress;
  ULONG ulEIDSize;
  PVOID lpEntryID;
} MapiRecipDescW, *lpMapiRecipDescW;

typedef struct {
  ULONG ulReserved;
  ULONG flFlags;
  ULONG nPosition;
  PWSTR lpszPathName;
  PWSTR lpszFileName;
  PVOID lpFileType;
} MapiFileDescW, *lpMapiFileDescW;

typedef struct {
  ULONG ulReserved;
  PWSTR lpszSubject;
  PWSTR lpszNoteText;
  PWSTR lpszMessageType;
  PWSTR lpszDateReceived;
  PWSTR lpszConversationID;
  FLAGS flFlags;
  lpMapiRecipDescW lpOriginator;
  ULONG nRecipCount;
  lpMapiRecipDescW lpRecips;
  ULONG nFileCount;
  lpMapiFileDescW lpFiles;
} MapiMessageW, *lpMapiMessageW;

}  // extern "C"

static_assert(sizeof(MapiRecipDescW) == sizeof(MapiRecipDesc));
static_assert(sizeof(MapiFileDescW) == sizeof(MapiFileDesc));
static_assert(sizeof(MapiMessageW) == sizeof(MapiMessage));
