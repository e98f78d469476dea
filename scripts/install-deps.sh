#!/usr/bin/env bash
# Installs every Debian package Velmaro needs to build, test and run. Safe to run again:
# it installs only what is missing. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
  libpugixml-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2
  clang-format clang-tidy ccache
  libcpp-httplib-dev libssl-dev
  libsodium-dev
  libxlsxwriter-dev python3 python3-openpyxl
  iso-codes cmark-gfm osslsigncode openssl
  shared-mime-info desktop-file-utils appstream
  clang-14 libclang-rt-14-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: alle Pakete sind vorhanden."
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: fehlende Pakete (${missing[*]}); bitte als root oder mit sudo ausführen." >&2
  exit 1
fi

echo "install-deps: installiere ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
