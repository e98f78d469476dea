#!/usr/bin/env bash
# scripts/windows-sign.sh check: a build with the test update key signs only with the
# throw-away test certificate, a release build never with it, and no build without one.
#   signing-policy.sh SOURCE-DIR WORK-DIR
set -euo pipefail
sign="$1/scripts/windows-sign.sh"
work="$2"
rm -rf "$work" && mkdir -p "$work/test-build" "$work/release-build"
echo 'VELMARO_USE_TEST_UPDATE_KEY:BOOL=ON' >"$work/test-build/CMakeCache.txt"
echo 'VELMARO_USE_TEST_UPDATE_KEY:BOOL=OFF' >"$work/release-build/CMakeCache.txt"
read -r test_cert test_key < <(bash "$sign" test-cert "$work/test")
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Beispiel Spedition GmbH" \
  -keyout "$work/company.key" -out "$work/company.crt" 2>/dev/null

failed=0
expect() { # expect ok|refused BUILD CERT KEY MESSAGE-PART
  local want="$1" build="$2" cert="$3" key="$4" part="$5" status=0 out
  out="$(VELMARO_SIGN_CERT="$cert" VELMARO_SIGN_KEY="$key" bash "$sign" check "$work/$build" 2>&1)" \
    || status=$?
  if { [ "$want" = ok ] && [ $status -ne 0 ]; } || { [ "$want" = refused ] && [ $status -eq 0 ]; } \
    || [[ "$out" != *"$part"* ]]; then
    echo "FAIL: $build mit „$cert“: erwartet $want („$part“), Status $status: $out" >&2
    failed=1
  fi
}
expect ok test-build "$test_cert" "$test_key" ""
expect refused test-build "$work/company.crt" "$work/company.key" "nur mit dem Wegwerf-Testzertifikat"
expect refused release-build "$test_cert" "$test_key" "ist das Wegwerf-Testzertifikat"
expect ok release-build "$work/company.crt" "$work/company.key" ""
expect refused release-build "" "" "kein Zertifikat zum Signieren angegeben"
expect refused release-build "$work/fehlt.crt" "$work/company.key" "existiert nicht"
expect refused release-build "$work/company.key" "$work/company.key" "kein Zertifikat im PEM-Format"
[ $failed -eq 0 ] && echo "signing-policy: alle Fälle wie erwartet"
exit $failed
