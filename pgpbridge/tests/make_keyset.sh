#!/bin/bash
# Makes the test key set with Debian's gpg in DIR/gnupg and exports it in PGP's ring form:
#   alice   RSA 2048 (sign) + RSA 2048 encryption subkey   passphrase "alice pass"
#   bob     Ed25519 + Curve25519 subkey                    passphrase "bob pass"
#   jimbob  Ed25519 + Curve25519, an address that holds bob's as a substring
#   old     Ed25519 + Curve25519, expired long ago (made at a faked time)
#   gone    Ed25519 + Curve25519, revoked
#   carol   Ed25519 + Curve25519 whose primary secret stays behind (subkeys only in the rings)
# Writes DIR/pubring.pkr and DIR/secring.skr (binary transferable keys), DIR/secring.gpg (the
# same secrets as GnuPG's classic secret ring) and DIR/keys.txt (name fingerprint per line).
set -euo pipefail
dir=$(realpath -m "$1")
export GNUPGHOME=$dir/gnupg
mkdir -p "$GNUPGHOME"; chmod 700 "$GNUPGHOME"
g() { gpg --batch --no-tty --quiet --pinentry-mode loopback "$@"; }
fpr_of() { g --with-colons --list-keys "$1" | awk -F: '/^fpr/ {print $10; exit}'; }

g --passphrase "alice pass" --quick-gen-key "Alice Example <alice@example.com>" rsa2048 sign never
g --passphrase "alice pass" --quick-add-key "$(fpr_of alice@example.com)" rsa2048 encr never
g --passphrase "bob pass" --quick-gen-key "Bob Example <bob@example.com>" ed25519 sign never
g --passphrase "bob pass" --quick-add-key "$(fpr_of bob@example.com)" cv25519 encr never
g --passphrase "jim pass" --quick-gen-key "Jim <jimbob@example.com.evil>" ed25519 sign never
g --passphrase "jim pass" --quick-add-key "$(fpr_of jimbob@example.com.evil)" cv25519 encr never
g --passphrase "old pass" --faked-system-time 20150101T000000 --quick-gen-key "Old <old@example.com>" ed25519 sign 2015-06-01
g --passphrase "old pass" --faked-system-time 20150101T000000 --quick-add-key "$(fpr_of old@example.com)" cv25519 encr 2015-06-01
g --passphrase "gone pass" --quick-gen-key "Gone <gone@example.com>" ed25519 sign never
gone=$(fpr_of gone@example.com)
g --passphrase "gone pass" --quick-add-key "$gone" cv25519 encr never
sed 's/^:-----/-----/' "$GNUPGHOME/openpgp-revocs.d/$gone.rev" > "$dir/gone.rev"
g --import "$dir/gone.rev"
g --passphrase "carol pass" --quick-gen-key "Carol <carol@example.com>" ed25519 sign never
g --passphrase "carol pass" --quick-add-key "$(fpr_of carol@example.com)" cv25519 encr never
carol=$(fpr_of carol@example.com)

g --export > "$dir/pubring.pkr"
: > "$dir/secring.skr"
for n in alice bob jimbob old gone; do
  case $n in jimbob) a=jimbob@example.com.evil; p="jim pass" ;; *) a=$n@example.com; p="$n pass" ;; esac
  g --passphrase "$p" --export-secret-keys "$(fpr_of "$a")" >> "$dir/secring.skr"
done
g --passphrase "carol pass" --export-secret-subkeys "$carol" >> "$dir/secring.skr"
cp "$dir/secring.skr" "$dir/secring.gpg"
for n in alice bob jimbob old gone carol; do
  case $n in jimbob) a=jimbob@example.com.evil ;; *) a=$n@example.com ;; esac
  echo "$n $(fpr_of "$a")"
done > "$dir/keys.txt"

# a message gpg encrypted to alice and signed by bob, for the library under Wine to read
printf 'Von gpg verschl\xfcsselt.\r\n' > "$dir/from-gpg.txt"
g --passphrase "bob pass" --local-user "$(fpr_of bob@example.com)" --trust-model always \
  --recipient "$(fpr_of alice@example.com)" --armor --output "$dir/from-gpg.asc" --encrypt --sign "$dir/from-gpg.txt"
