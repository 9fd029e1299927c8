# Sourced by the scripts that run the app against the local stand-in backend (run-demo.sh,
# tools/atspi/walkthrough.sh). They keep the processes they start in the array `pids` and end
# them, last first, by PID.

# start_devserver PROGRAM DATA LOG: the devserver on a free port of 127.0.0.1 with its data in DATA;
# sets `port` and points the app's hosts at it. Fails when it does not come up.
start_devserver() {
  "$1" --port 0 --data "$2" >"$3" 2>&1 &
  pids+=($!)
  port=""
  for _ in $(seq 1 100); do
    port=$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$3" 2>/dev/null | grep -oE '[0-9]+$' || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "devserver did not start; see $3" >&2; return 1; }
  export VANTRY_API_HOST="http://127.0.0.1:$port" VANTRY_WEB_HOST="http://127.0.0.1:$port"
}

# start_private_session KEYRING_PASSWORD: a D-Bus session of its own, with gnome-keyring unlocked in
# it standing in for the Secret Service.
start_private_session() {
  eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | { read -r a; read -r p; echo "DBUS_SESSION_BUS_ADDRESS='$a'; dbus_pid=$p"; })"
  export DBUS_SESSION_BUS_ADDRESS
  pids+=("$dbus_pid")
  local keyring_out keyring_pid
  keyring_out=$(echo -n "$1" | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null || true)
  keyring_pid=$(sed -n 's/^GNOME_KEYRING_PID=//p' <<<"$keyring_out")
  [ -n "$keyring_pid" ] && pids+=("$keyring_pid")
  return 0
}
