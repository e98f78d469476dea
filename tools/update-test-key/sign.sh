#!/bin/sh
# Signs an updater for one published version: writes FILE.sig, the raw 64-byte Ed25519
# signature that Velmaro checks before it starts a downloaded updater. The signature covers
#   "Velmaro-Update\n" VERSION "\n" <lowercase hex SHA-256 of FILE> "\n"
# so it is valid only together with a version file that names VERSION.
#   tools/update-test-key/sign.sh FILE VERSION [PRIVATE-KEY.pem]
# VERSION is four numbers without leading zeros, e.g. 1.4.0.17. Without a key, the test key.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "Aufruf: $0 DATEI VERSION [PRIVATER-SCHLÜSSEL.pem]" >&2
  exit 2
fi
file=$1
version=$2
key=${3:-$(dirname "$0")/private.pem}
case $version in
  *[!0-9.]* | '') valid=no ;; # also a line break, which grep would take as a second line
  *) valid=yes ;;
esac
if [ $valid = no ] || ! printf '%s\n' "$version" | grep -Eqx '(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*)){3}'; then
  printf '%s: „%s“ ist keine Version aus vier Zahlen ohne führende Nullen (z. B. 1.4.0.17)\n' \
    "$0" "$version" >&2
  exit 2
fi
hash=$(openssl dgst -sha256 -r "$file" | cut -d ' ' -f 1)
message=$(mktemp)
trap 'rm -f "$message"' EXIT
printf 'Velmaro-Update\n%s\n%s\n' "$version" "$hash" >"$message"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$message" -out "$file.sig"
