#!/bin/sh
# The export table of QLMAPI.dll names exactly the Simple MAPI functions and the wide send,
# without stdcall decorations: check_exports.sh OBJDUMP DLL
set -eu
objdump=$1 dll=$2
expected='MAPIAddress
MAPIDeleteMail
MAPIDetails
MAPIFindNext
MAPIFreeBuffer
MAPILogoff
MAPILogon
MAPIReadMail
MAPIResolveName
MAPISaveMail
MAPISendDocuments
MAPISendMail
MAPISendMailW'
# the name table of "objdump -p": lines "[ordinal] name" after "[Ordinal/Name Pointer] Table"
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
         sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([^[:space:]]*\).*/\1/p' | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $dll:"; echo "$actual"; echo "expected:"; echo "$expected"
  exit 1
fi
echo "$dll exports the $(echo "$actual" | wc -l) Simple MAPI names"
