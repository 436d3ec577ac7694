#!/bin/bash
# Makes the plug-in's end-to-end key set with Debian's gpg in DIR: keys without passphrase (the
# plug-in's own dialog is tested by itself):
#   paula    Ed25519 + Curve25519, secret in the rings       "Paula Plugin <paula@example.com>"
#   quentin  Ed25519 + Curve25519, public only in the rings  "Quentin Quelle <quentin@example.com>"
# DIR/pubring.pkr, DIR/secring.skr (PGP's ring form), DIR/gpg-signed.asc (a text quentin
# clear-signed).
set -euo pipefail
dir=$(realpath -m "$1")
export GNUPGHOME=$dir/gnupg
mkdir -p "$GNUPGHOME"; chmod 700 "$GNUPGHOME"
g() { gpg --batch --no-tty --quiet --pinentry-mode loopback "$@"; }
fpr_of() { g --with-colons --list-keys "$1" | awk -F: '/^fpr/ {print $10; exit}'; }
for who in "Paula Plugin <paula@example.com>" "Quentin Quelle <quentin@example.com>"; do
  g --passphrase '' --quick-gen-key "$who" ed25519 sign never
  g --passphrase '' --quick-add-key "$(fpr_of "$who")" cv25519 encr never
done
g --export > "$dir/pubring.pkr"
g --passphrase '' --export-secret-keys "$(fpr_of paula@example.com)" > "$dir/secring.skr"
printf 'Von gpg signiert.\r\nZweite Zeile.\r\n' > "$dir/signed-src.txt"
g --passphrase '' --local-user "$(fpr_of quentin@example.com)" --clearsign --output "$dir/gpg-signed.asc" \
  "$dir/signed-src.txt"
