#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need, when any is missing.
# ccache only speeds up builds: scripts/test.sh compiles through it when it is there.
# qt6-translations-l10n puts Qt's own dialogs in Russian; openbox, xdotool and x11-utils let a
# test click the monitor under a window manager; lintian checks the Debian package.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache clang googletest libgtest-dev
    libbenchmark-dev qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6opengl6-dev libxkbcommon-dev
    libqcustomplot-dev libmodbus-dev mbpoll socat xvfb xauth fonts-dejavu-core desktop-file-utils
    mosquitto mosquitto-clients libmosquitto-dev libssl-dev openssl qt6-translations-l10n
    openbox xdotool x11-utils lintian
    libmicrohttpd-dev prometheus
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
