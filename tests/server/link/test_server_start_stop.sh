#!/usr/bin/env bash
# Starts SkirmixServer with every address on loopback, checks that its TCP
# client port, UDP robot port and UDP device port are listening, stops it with
# SIGINT and checks that it ended cleanly and left a complete log file.
set -euo pipefail
SERVER=$1
WORK=${SKIRMIX_TEST_SCRATCH:-$(mktemp -d)}/server-run
rm -rf "$WORK"
mkdir -p "$WORK/app"

CLIENT_PORT=47555
ROBOT_PORT=47101
DEVICE_PORT=47600
export SKIRMIX_APP_DIR="$WORK/app"
export SKIRMIX_CLIENT_PORT=$CLIENT_PORT
export SKIRMIX_ROBOT_PORT=$ROBOT_PORT
export SKIRMIX_DEVICE_PORT=$DEVICE_PORT
export SKIRMIX_ROBOT_BROADCAST=127.0.0.1:47000
export SKIRMIX_ROBOT_SOURCES=127.0.0.0/8
export SKIRMIX_CLIENT_MULTICAST=127.0.0.1:47628
export SKIRMIX_DEVICE_NET=127.0.0

listening() {
  ss -Hltn "sport = :$CLIENT_PORT" | grep -q . &&
  ss -Hlun "sport = :$ROBOT_PORT" | grep -q . &&
  ss -Hlun "sport = :$DEVICE_PORT" | grep -q .
}
log="$SKIRMIX_APP_DIR/Logs/$(date +%Y-%m-%d)_.log"

# Two runs, stopped by SIGINT and by SIGTERM; the second appends to the file
# of the first.
run=0
for sig in INT TERM; do
  run=$((run + 1))
  "$SERVER" >"$WORK/console-$run.txt" 2>&1 &
  pid=$!
  trap 'kill -9 $pid 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    listening && break
    kill -0 $pid 2>/dev/null || { echo "server died"; cat "$WORK/console-$run.txt"; exit 1; }
    sleep 0.05
  done
  if ! listening; then
    echo "ports not listening"; ss -ltnup; cat "$WORK/console-$run.txt"; exit 1
  fi
  [ -f "$log" ] || { echo "no log file $log"; ls -R "$SKIRMIX_APP_DIR"; exit 1; }
  # The log file is open while the server runs.
  ls -l /proc/$pid/fd | grep -q -- "$log" || { echo "log file not open"; exit 1; }

  kill -$sig $pid
  rc=0
  wait $pid || rc=$?
  trap - EXIT
  [ "$rc" -eq 0 ] || { echo "exit code $rc after SIG$sig"; cat "$WORK/console-$run.txt"; exit 1; }
  # Stopped: nothing listens any more.
  if ss -Hltn "sport = :$CLIENT_PORT" | grep -q .; then echo "still listening after SIG$sig"; exit 1; fi

  # Every line stamped and ended by CR LF; the last one is the exit line.
  if grep -qv $'^\[[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9]\] \[S\] - .*\r$' "$log"; then
    echo "malformed log line:"; cat -A "$log"; exit 1
  fi
  [ "$(grep -c $'Server started,listen on TCP port:'"$CLIENT_PORT"$'\r$' "$log")" -eq $run ] ||
    { echo "expected $run start lines"; cat -A "$log"; exit 1; }
  # No client program beside this server: said once at every start.
  [ "$(grep -c 'Client program .*SkirmixClient.exe missing or empty, every client will be rejected!' "$log")" -eq $run ] ||
    { echo "expected $run missing-client-program alerts"; cat -A "$log"; exit 1; }
  [ "$(grep -c $'\] \[S\] - Server app exit\r$' "$log")" -eq $run ] ||
    { echo "expected $run exit lines"; cat -A "$log"; exit 1; }
  tail -n 1 "$log" | grep -q $'\] \[S\] - Server app exit\r$' || { echo "no exit line"; cat -A "$log"; exit 1; }
  # The console's last word, as the main window gives it when it closes.
  grep -qE '^\[APP      @ +[0-9]+\] App exiting\.\.\.$' "$WORK/console-$run.txt" ||
    { echo "no console exit line"; cat -A "$WORK/console-$run.txt"; exit 1; }
done
echo "ok: ports $CLIENT_PORT/tcp $ROBOT_PORT/udp $DEVICE_PORT/udp listened; log closed after SIGINT and SIGTERM"
