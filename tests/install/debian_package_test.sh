#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with apt, runs the programs (the
# monitor until the time-out ends it: 124) and purges it: nothing of it may be left. Skipped (77)
# without root or apt-get, or with the package installed already: the machine stays as it was.
set -euo pipefail
[ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null || exit 77
state() { dpkg-query -Wf '${db:Status-Status}' veltrona 2>/dev/null || true; }
known() { [[ ! $(state) =~ ^(not-installed)?$ ]]; }
! known || exit 77
work=$(mktemp -d)
fail() { echo "$1"; [ -z "${2:-}" ] || cat "$2"; exit 1; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -yq -o DPkg::Lock::Timeout=120 "$@" \
    >"$work/apt.log" 2>&1 || fail "apt-get $*:" "$work/apt.log"; }
trap '! known || apt purge veltrona; rm -rf "$work"' EXIT
cpack -G DEB --config "$1/CPackConfig.cmake" -B "$work" >"$work/log" || fail cpack "$work/log"
deb=$(echo "$work"/veltrona_*_amd64.deb)
! command -v lintian >/dev/null || lintian --fail-on error "$deb"
apt install "$deb"
share=/usr/share
for f in /usr/bin/veltrona-{monitor,poll,settings,flash,sim} /etc/default/veltrona-poll \
    $share/veltrona/{SettingsGeneral.ini,veltrona-images.rcc} \
    $share/applications/veltrona-monitor.desktop $share/icons/*/*/apps/veltrona-monitor.svg; do
    [ -f "$f" ] || fail "missing: $f"
done
dpkg-query -W -f='${Conffiles}' veltrona | grep -q '^ /etc/default/veltrona-poll ' || fail conffile
grep -qx "ExecStart=\"/usr/bin/veltrona-poll\" \$VELTRONA_POLL_OPTIONS" \
    /lib/systemd/system/veltrona-poll.service || fail "unit: ExecStart"
veltrona-poll --help >/dev/null
status=0
timeout 4 env HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    QT_QPA_PLATFORM=offscreen veltrona-monitor >"$work/log" 2>&1 || status=$?
[ $status -eq 124 ] && ! grep -qi 'ошибка\|error' "$work/log" ||
    fail "monitor: $status" "$work/log"
files=$(dpkg -L veltrona | while read -r f; do [ -d "$f" ] || echo "$f"; done)
apt purge veltrona
for f in $files $share/{veltrona,doc/veltrona}; do [ ! -e "$f" ] || fail "left: $f"; done
