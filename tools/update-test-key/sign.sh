#!/bin/sh
# Signs a file with the test key: writes FILE.sig, the raw 64-byte Ed25519 signature that
# Velmaro checks before it starts a downloaded updater.
#   tools/update-test-key/sign.sh FILE [PRIVATE-KEY.pem]
set -eu
file=$1
key=${2:-$(dirname "$0")/private.pem}
openssl pkeyutl -sign -rawin -inkey "$key" -in "$file" -out "$file.sig"
