#!/usr/bin/env bash
# Authenticode signatures for the Windows programs and the setup, with osslsigncode.
#   scripts/windows-sign.sh test-cert DIR     throw-away test certificate and key into DIR
#   scripts/windows-sign.sh check BUILD       refuses a certificate that does not fit the build
#   scripts/windows-sign.sh sign FILE         signs FILE in place
#   scripts/windows-sign.sh verify FILE       checks FILE's signature against the certificate
# The certificate (PEM) and its private key (PEM) come from VELMARO_SIGN_CERT and
# VELMARO_SIGN_KEY; VELMARO_SIGN_PASS names a file with the key's password, VELMARO_SIGN_CA
# the root (and intermediate) certificates that verify checks against (default: the
# certificate itself), VELMARO_SIGN_TIMESTAMP a time-stamp server (none by default).
set -euo pipefail

# The subject that marks the throw-away test certificate. A build with the test update key
# signs with nothing else, a release build never with it.
TEST_CN="Velmaro Testsignatur (nicht vertrauenswuerdig)"

fail() { echo "windows-sign: $*" >&2; exit 1; }

need_tool() {
  command -v osslsigncode >/dev/null || fail "osslsigncode fehlt (scripts/install-deps.sh installiert es)."
}

is_test_cert() {
  openssl x509 -noout -subject -nameopt RFC2253 -in "$1" 2>/dev/null | grep -qF "CN=$TEST_CN"
}

case "${1:-}" in
  test-cert)
    dir="${2:?Ordner fehlt}"
    mkdir -p "$dir"
    # Valid for two days: long enough for a CI run, useless afterwards.
    openssl req -x509 -newkey rsa:3072 -nodes -days 2 -sha256 \
      -subj "/CN=$TEST_CN/O=Velmaro Test" \
      -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
      -keyout "$dir/velmaro-test-signing.key" -out "$dir/velmaro-test-signing.crt" 2>/dev/null
    echo "$dir/velmaro-test-signing.crt $dir/velmaro-test-signing.key"
    ;;
  check)
    build="${2:?Build-Ordner fehlt}"
    need_tool
    cert="${VELMARO_SIGN_CERT:-}" key="${VELMARO_SIGN_KEY:-}"
    if [ -z "$cert" ] || [ -z "$key" ]; then
      fail "kein Zertifikat zum Signieren angegeben. Aufruf: make windows-installer" \
        "SIGN_CERT=/pfad/zertifikat.pem SIGN_KEY=/pfad/schluessel.pem (siehe README, „Signieren“)."
    fi
    [ -f "$cert" ] || fail "das Zertifikat „$cert“ (SIGN_CERT) existiert nicht."
    [ -f "$key" ] || fail "der Schlüssel „$key“ (SIGN_KEY) existiert nicht."
    openssl x509 -noout -in "$cert" 2>/dev/null \
      || fail "„$cert“ (SIGN_CERT) ist kein Zertifikat im PEM-Format."
    if grep -q '^VELMARO_USE_TEST_UPDATE_KEY:BOOL=ON' "$build/CMakeCache.txt"; then
      is_test_cert "$cert" || fail "dieser Build prüft Updates mit dem Testschlüssel; er wird" \
        "nur mit dem Wegwerf-Testzertifikat signiert (scripts/windows-sign.sh test-cert), nie" \
        "mit „$cert“."
    else
      is_test_cert "$cert" && fail "„$cert“ ist das Wegwerf-Testzertifikat; ein Release-Build" \
        "wird nur mit dem Zertifikat des Herausgebers signiert."
    fi
    exit 0
    ;;
  sign)
    file="${2:?Datei fehlt}"
    need_tool
    args=(-certs "$VELMARO_SIGN_CERT" -key "$VELMARO_SIGN_KEY" -h sha256
          -n "Dravon Velmaro" -i "https://www.dravon.example/velmaro")
    [ -n "${VELMARO_SIGN_PASS:-}" ] && args+=(-readpass "$VELMARO_SIGN_PASS")
    [ -n "${VELMARO_SIGN_TIMESTAMP:-}" ] && args+=(-ts "$VELMARO_SIGN_TIMESTAMP")
    rm -f "$file.signed"
    osslsigncode sign "${args[@]}" -in "$file" -out "$file.signed" >/dev/null \
      || { rm -f "$file.signed"; fail "„$file“ ließ sich nicht signieren."; }
    mv -f "$file.signed" "$file"
    ;;
  verify)
    file="${2:?Datei fehlt}"
    need_tool
    ca="${VELMARO_SIGN_CA:-$VELMARO_SIGN_CERT}"
    osslsigncode verify -CAfile "$ca" -in "$file" >"$file.verify.log" 2>&1 \
      || fail "die Signatur von „$file“ ist ungültig (Protokoll: $file.verify.log)."
    rm -f "$file.verify.log"
    echo "windows-sign: Signatur in Ordnung: $(basename "$file")"
    ;;
  *)
    sed -n '2,11p' "$0" >&2
    exit 2
    ;;
esac
