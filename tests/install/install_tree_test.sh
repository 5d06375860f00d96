#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the tree: every program, the files the
# monitor ships, a valid menu entry, and a monitor started from a folder it cannot write that
# keeps its settings in the per-user data folder (as an unprivileged user, since root may
# write anywhere).
set -euo pipefail
build=$1
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/veltrona-monitor bin/veltrona-poll bin/veltrona-settings bin/veltrona-flash \
    bin/veltrona-sim share/veltrona/veltrona-images.rcc share/veltrona/SettingsGeneral.ini \
    share/applications/veltrona-monitor.desktop \
    share/icons/hicolor/scalable/apps/veltrona-monitor.svg; do
    [ -e "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/veltrona-monitor.desktop"
cmp "$prefix/share/veltrona/SettingsGeneral.ini" \
    "$(dirname "$0")/../files/golden/SettingsGeneral_default.ini"
for tool in veltrona-poll veltrona-settings veltrona-flash veltrona-sim; do
    "$prefix/bin/$tool" --help >/dev/null
done

home=$work/home
mkdir -p "$home"
chmod -R a+rX "$prefix"
chmod a-w "$prefix/bin"
run=(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
    QT_QPA_PLATFORM=offscreen)
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$home"
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}")
fi
# The monitor runs until it is stopped; a start that fails ends it before the time-out.
status=0
timeout -s TERM 4 "${run[@]}" "$prefix/bin/veltrona-monitor" >"$work/monitor.log" 2>&1 ||
    status=$?
[ "$status" -eq 124 ] || { echo "monitor ended with $status"; cat "$work/monitor.log"; exit 1; }
kept="$home/data/Veltrona Monitor/SettingsGeneral.ini"
[ -f "$kept" ] || { echo "no settings in the per-user data folder"; exit 1; }
cmp "$kept" "$prefix/share/veltrona/SettingsGeneral.ini"
[ ! -e "$prefix/bin/SettingsGeneral.ini" ]
echo "install tree ok"
