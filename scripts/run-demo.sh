#!/usr/bin/env bash
# `make run`: starts the local stand-in backend and the app pointed at it, with the demo account.
# The backend's data (accounts, sites, each site's drive folder) lives in <build>/demo/devserver-data;
# each site with a domain is served by a real `rclone serve webdav` that the devserver starts and
# stops itself. Delete that folder to start again from the demo seed.
# Without a display the app runs under Xvfb and screenshots are written to <build>/screenshots/.
# Without a desktop session a private D-Bus session with gnome-keyring stands in for the Secret Service.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$PWD
demo="$root/$build/demo"
mkdir -p "$demo/devserver-data" "$demo/runtime"
chmod 700 "$demo/runtime"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$demo/runtime}"

pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# Backend stand-in on a free port.
. "$root/scripts/demo_session.sh"
start_devserver "$root/$build/tools/vantry_devserver" "$demo/devserver-data" "$demo/devserver.log" || exit 1
echo "Local backend: http://127.0.0.1:$port (demo account: demo / demo1234)"
echo "Demo sites: Demo Shop and Atelier Demo with Cloud Drives (files in $demo/devserver-data/drives/),"
echo "and Bottega Nuova without a domain. Backend log: $demo/devserver.log"
command -v rclone >/dev/null || echo "rclone is not installed: the Cloud Drives will not be available" >&2
export VANTRY_PREFERENCES_FILE="$demo/preferences.json"

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  start_private_session demo-keyring
fi

app="$root/$build/bundle/vantry_desktop"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$app"
  exit $?
fi

shots="$root/$build/screenshots"
mkdir -p "$shots"
display=:$((90 + RANDOM % 50))
Xvfb "$display" -screen 0 1300x760x24 -nolisten tcp >"$demo/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
sleep 1
"$app" &
app_pid=$!
pids+=($app_pid)
echo "No display: the app runs under Xvfb ($display). Screenshots: $shots/ (one every 5 s; Ctrl-C stops)."
n=0
while kill -0 "$app_pid" 2>/dev/null; do
  sleep 5
  n=$((n + 1))
  import -window root "$shots/screen-$(printf %03d $n).png" 2>/dev/null && cp "$shots/screen-$(printf %03d $n).png" "$shots/latest.png"
  [ -n "${ZUNO_DEMO_SHOTS:-}" ] && [ "$n" -ge "$ZUNO_DEMO_SHOTS" ] && break
done
