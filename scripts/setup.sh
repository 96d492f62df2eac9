#!/usr/bin/env bash
# Installs what building, running and testing Brezo98 needs (Debian). Idempotent, quick when all is there.
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
      libqt6sql6-sqlite libsqlite3-dev sqlite3 libsodium-dev fonts-liberation
      libpq-dev postgresql postgresql-client qt6-charts-dev libqt6opengl6-dev zlib1g-dev libminizip-dev libexpat1-dev python3-openpyxl
      poppler-utils xvfb xauth imagemagick xdotool openbox x11-utils desktop-file-utils appstream dpkg-dev lintian
      dbus-daemon at-spi2-core libglib2.0-bin clang libclang-rt-14-dev clang-format)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
