#!/usr/bin/env bash
# Installs the Debian packages the suite needs (only the missing ones) and
# builds it in build/. Run by run.sh and test.sh; QZ_WARNINGS_AS_ERRORS=ON
# (set by .ci/run) makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

PACKAGES=(
  g++ cmake make pkg-config ccache
  qt6-base-dev libqt6sql6-ibase qt6-qpa-plugins
  firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev
  firebird3.0-server
  libjpeg-dev poppler-utils libcups2-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  libssl-dev zlib1g-dev pci.ids usb.ids locales
  # The print server the printer and print tests start for themselves, with
  # its commands (lpadmin, cupsreject, cupsdisable: cups-client, a
  # dependency of cups).
  cups cups-client
  xvfb xauth libx11-dev
  libgif-dev
  # Readers the report exports are checked with: a word processor, a web
  # browser and the fonts they lay texts out in.
  libreoffice-writer-nogui libreoffice-calc-nogui chromium fonts-liberation2 fonts-dejavu-core
  # The reports' fallback for the pictures of control characters (U+2400-2426).
  fonts-symbola
  # XML 1.0 checker; Python counts display columns of the text export;
  # fribidi shows its lines in the order a bidirectional terminal does.
  libxml2-utils python3 libfribidi-bin
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# A comma-decimal locale, so tests can prove numbers never follow it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${QZ_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
