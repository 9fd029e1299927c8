#!/usr/bin/env bash
# A screen reader's road through the app over AT-SPI (the tree Orca reads, and Windows' UI
# Automation reads through Qt the same way): the app under Xvfb with an accessibility bus, the
# devserver's demo account, and walkthrough.py pressing, filling and reading through AT-SPI only,
# then walking the same road again with key presses only (xdotool), reading where the focus is.
# Animations stay on, as users have them.
# Not part of `make test`: it needs Xvfb, at-spi2-core, D-Bus (dbus-daemon, gdbus), gnome-keyring,
# python3, xdotool, and rclone with FUSE (fusermount3).
# Usage: tools/atspi/walkthrough.sh [build folder]
# With ZUNO_WALK_SHOTS=<folder>, pictures of the keyboard road land there (ImageMagick).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/${1:-build}
for need in Xvfb xdotool gdbus python3 dbus-daemon gnome-keyring-daemon rclone fusermount3 /usr/libexec/at-spi-bus-launcher; do
  command -v "$need" >/dev/null || { echo "missing: $need" >&2; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zuno-atspi.XXXXXX")
mkdir -p "$work/home" "$work/runtime" "$work/data" "$work/tmp"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
pids=()
cleanup() {
  # A mount outlives the app by design: release what is left below this run's own HOME.
  grep " $work/" /proc/self/mounts | awk '{print $2}' | sed 's/\\040/ /g' | while IFS= read -r m; do
    fusermount3 -u "$m" 2>/dev/null
  done
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

. "$root/scripts/demo_session.sh"
start_devserver "$build/tools/vantry_devserver" "$work/data" "$work/devserver.log" || exit 1
export VANTRY_PREFERENCES_FILE="$work/preferences.json"

start_private_session walkthrough
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >"$work/atspi.log" 2>&1 &
pids+=($!)

display=:$((150 + RANDOM % 50))
Xvfb "$display" -screen 0 1300x760x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
sleep 1.5
"$build/bundle/vantry_desktop" >"$work/app.log" 2>&1 &
pids+=($!)
export ZUNO_WALK_APP_PID=$!

python3 "$root/tools/atspi/walkthrough.py"
rc=$?
echo "walkthrough: exit $rc (logs in $work)"
exit $rc
