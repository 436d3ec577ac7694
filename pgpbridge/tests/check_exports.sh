#!/bin/sh
# The export table of pgpbridge.dll names exactly its five functions, without stdcall
# decorations: check_exports.sh OBJDUMP DLL
set -eu
objdump=$1 dll=$2
expected='GetPGPErrorStr
GetPGPPreferences
PGPDecodeBuffer
PGPEncodeBuffer
SetKeyFilePaths'
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
         sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([^[:space:]]*\).*/\1/p' | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $dll:"; echo "$actual"; echo "expected:"; echo "$expected"
  exit 1
fi
echo "$dll exports its five names"
