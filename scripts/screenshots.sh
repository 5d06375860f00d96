#!/usr/bin/env bash
# Renders every window offscreen to PNG files under build/screenshots/, and the README's two
# pictures into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target veltrona-screenshots
scripts/demo-settings.sh build
QT_QPA_PLATFORM=offscreen build/veltrona-screenshots "$(pwd)/build/screenshots"
cp build/screenshots/TFormGeneral_live.png docs/main-window.png
cp build/screenshots/TFormChrgNet_live.png docs/charger-window.png
