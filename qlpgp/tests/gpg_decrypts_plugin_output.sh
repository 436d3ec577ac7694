#!/bin/bash
# gpg reads what the plug-in encrypted under Wine (DIR/plugin-encrypted.asc, made by the
# end-to-end test) and must find the text the test put on the clipboard (DIR/plugin-plain.txt).
set -euo pipefail
dir=$(realpath -m "$1")
export GNUPGHOME=$dir/gnupg
test -s "$dir/plugin-encrypted.asc" || { echo "no text from the plug-in in $dir" >&2; exit 1; }
gpg --batch --no-tty --quiet --pinentry-mode loopback --passphrase '' --output "$dir/gpg-read.txt" --yes \
  --decrypt "$dir/plugin-encrypted.asc"
cmp "$dir/plugin-plain.txt" "$dir/gpg-read.txt"
echo "gpg decrypted the plug-in's text"
