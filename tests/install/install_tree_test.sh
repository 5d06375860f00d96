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

# The menu entry starts the installed program whether or not its bin is on PATH.
exec_line=$(grep '^Exec=' "$prefix/share/applications/veltrona-monitor.desktop")
[ "$exec_line" = "Exec=\"$prefix/bin/veltrona-monitor\"" ] || { echo "menu entry: $exec_line"; exit 1; }

# So does the poller's service, whose options come from the environment file.
exec_line=$(grep '^ExecStart=' "$prefix/lib/systemd/system/veltrona-poll.service")
[ "$exec_line" = "ExecStart=\"$prefix/bin/veltrona-poll\" \$VELTRONA_POLL_OPTIONS" ] ||
    { echo "service: $exec_line"; exit 1; }
[ -e "$prefix/share/veltrona/veltrona-poll.env" ] || { echo "missing: veltrona-poll.env"; exit 1; }

chmod -R a+rX "$prefix"
# An installed monitor keeps its settings in the per-user data folder, seeded from the shipped
# default, whether or not bin is writable and whoever runs it: first as the user running the
# test (root on CI) with bin writable, then as an unprivileged user with bin read-only.
start_monitor() {
    local home=$1 log=$2
    shift 2
    mkdir -p "$home"
    local status=0
    # The monitor runs until it is stopped; a start that fails ends it before the time-out.
    timeout -s TERM 4 "$@" env HOME="$home" XDG_DATA_HOME="$home/data" \
        XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
        "$prefix/bin/veltrona-monitor" >"$log" 2>&1 || status=$?
    [ "$status" -eq 124 ] || { echo "monitor ended with $status"; cat "$log"; exit 1; }
    # Every message the monitor shows is also written to stderr.
    if grep -q 'Ошибка' "$log"; then echo "the monitor started with a message:"; cat "$log"; exit 1; fi
    local kept="$home/data/Veltrona Monitor/SettingsGeneral.ini"
    [ -f "$kept" ] || { echo "no settings in the per-user data folder"; exit 1; }
    cmp "$kept" "$prefix/share/veltrona/SettingsGeneral.ini"
    [ ! -e "$prefix/bin/SettingsGeneral.ini" ] || { echo "settings written into bin"; exit 1; }
}

start_monitor "$work/home-owner" "$work/owner.log"

chmod a-w "$prefix/bin"
home=$work/home-user
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
start_monitor "$home" "$work/user.log" "${as_user[@]}"
echo "install tree ok"
