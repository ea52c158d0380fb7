#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, when any is missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libssl-dev libsecret-1-dev
          libsqlite3-dev libargon2-dev libpq-dev postgresql zlib1g-dev gnome-keyring dbus
          googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
          desktop-file-utils appstream)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
