#!/usr/bin/env bash
# The server process from outside: it starts with every address on loopback,
# listens on its three ports, refuses a second instance (exit code 0, nothing
# created), ends on SIGINT and on SIGTERM with a complete log file whose last
# line is the exit line, ends within a bound with its side windows open, and
# starts again after a killed instance left its lock behind.
set -euo pipefail
SERVER=$1
PROBE=$2
SINK=$3
WORK=${SKIRMIX_TEST_SCRATCH:-$(mktemp -d)}/server-run
rm -rf "$WORK"
mkdir -p "$WORK/app" "$WORK/run" "$WORK/lock"

# The server listens on ports this script takes (tests/take_port.sh) and
# sends to the robots, to all clients and to the competition server at the
# discard ports of a sink it starts: other tests run beside this one.
. "$(dirname "$0")/../../take_port.sh"
take_port CLIENT_PORT 26000 31999
take_port ROBOT_PORT 26000 31999
take_port DEVICE_PORT 26000 31999
take_port SECOND_CLIENT_PORT 26000 31999
"$SINK" >"$WORK/sink.txt" 2>&1 &
sink_pid=$!
for _ in $(seq 1 100); do grep -q '^sink udp' "$WORK/sink.txt" && break; sleep 0.05; done
read -r _ _ SINK_UDP _ SINK_TCP <"$WORK/sink.txt" || { echo "no discard sink"; cat "$WORK/sink.txt"; exit 1; }
export SKIRMIX_APP_DIR="$WORK/app"
export SKIRMIX_LOCK_DIR="$WORK/lock"
export SKIRMIX_NO_DIALOGS=1
export QT_QPA_PLATFORM=offscreen
export SKIRMIX_CLIENT_PORT=$CLIENT_PORT
export SKIRMIX_ROBOT_PORT=$ROBOT_PORT
export SKIRMIX_DEVICE_PORT=$DEVICE_PORT
export SKIRMIX_ROBOT_BROADCAST=127.0.0.1:$SINK_UDP
export SKIRMIX_ROBOT_SOURCES=127.0.0.0/8
export SKIRMIX_CLIENT_MULTICAST=127.0.0.1:$SINK_UDP
export SKIRMIX_DEVICE_NET=127.0.0
export SKIRMIX_WEB_SERVER=http://127.0.0.1:$SINK_TCP
# The event viewer: a stand-in that runs until the server ends it. Its
# command line carries this run's process id, so that runs of the test in
# other build trees at the same time are neither seen nor ended here.
VIEWER_MARK="sleep 600.$$"
cat >"$WORK/viewer.sh" <<EOS
#!/bin/sh
exec $VIEWER_MARK
EOS
chmod +x "$WORK/viewer.sh"
export SKIRMIX_EVENT_VIEWER="$WORK/viewer.sh"

listening() {
  ss -Hltn "sport = :$CLIENT_PORT" | grep -q . &&
  ss -Hlun "sport = :$ROBOT_PORT" | grep -q . &&
  ss -Hlun "sport = :$DEVICE_PORT" | grep -q .
}
log="$SKIRMIX_APP_DIR/Logs/$(date +%Y-%m-%d)_.log"

start_server() { # program, console file
  (cd "$WORK/run" && exec "$1" >"$2" 2>&1) &
  pid=$!
  trap 'kill -9 $pid 2>/dev/null || true; pkill -f "^$VIEWER_MARK\$" || true' EXIT
  for _ in $(seq 1 400); do
    listening && return 0
    kill -0 $pid 2>/dev/null || { echo "server died"; cat "$2"; exit 1; }
    sleep 0.05
  done
  echo "ports not listening"; ss -ltnup; cat "$2"; exit 1
}

stop_server() { # signal, console file, bound in seconds
  kill -"$1" $pid
  local waited=0
  while kill -0 $pid 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
    [ $waited -le $(($3 * 10)) ] || { echo "server still running ${3}s after SIG$1"; cat "$2"; exit 1; }
  done
  rc=0
  wait $pid || rc=$?
  trap - EXIT
  [ "$rc" -eq 0 ] || { echo "exit code $rc after SIG$1"; cat "$2"; exit 1; }
  if ss -Hltn "sport = :$CLIENT_PORT" | grep -q .; then echo "still listening after SIG$1"; exit 1; fi
}

check_log() { # run number, console file
  # Every line stamped and ended by CR LF; server lines carry their prefix.
  # Besides the server's lines, the heartbeat writes a plain line for each
  # robot it shows offline.
  if grep -qvE $'^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] (\[S\] - .*|Server Started!|Robot \[[0-9]+\] offline!)\r$' "$log"; then
    echo "malformed log line:"; cat -A "$log"; exit 1
  fi
  [ "$(grep -c $'\] Server Started!\r$' "$log")" -eq "$1" ] || { echo "expected $1 start lines"; cat -A "$log"; exit 1; }
  [ "$(grep -c $'\] \[S\] - Main thread is [0-9]*\r$' "$log")" -eq "$1" ] ||
    { echo "expected $1 main thread lines"; cat -A "$log"; exit 1; }
  [ "$(grep -c $'Server started,listen on TCP port:'"$CLIENT_PORT"$'\r$' "$log")" -eq "$1" ] ||
    { echo "expected $1 listen lines"; cat -A "$log"; exit 1; }
  # No client program beside this server: said once at every start.
  [ "$(grep -c 'Client program .*SkirmixClient.exe missing or empty, every client will be rejected!' "$log")" -eq "$1" ] ||
    { echo "expected $1 missing-client-program alerts"; cat -A "$log"; exit 1; }
  [ "$(grep -c $'\] \[S\] - Server app exit\r$' "$log")" -eq "$1" ] ||
    { echo "expected $1 exit lines"; cat -A "$log"; exit 1; }
  tail -n 1 "$log" | grep -q $'\] \[S\] - Server app exit\r$' || { echo "exit line is not the last"; cat -A "$log"; exit 1; }
  grep -qE '^\[APP      @ +[0-9]+\] App exiting\.\.\.$' "$2" || { echo "no console exit line"; cat -A "$2"; exit 1; }
  grep -q '^robot event started!$' "$2" || { echo "event viewer not started"; cat "$2"; exit 1; }
  grep -qE '^Main thread is [0-9]+$' "$2" || { echo "no main thread line on the console"; cat "$2"; exit 1; }
}

# 1. Started and stopped by SIGINT.
start_server "$SERVER" "$WORK/console-1.txt"
[ -f "$log" ] || { echo "no log file $log"; ls -R "$SKIRMIX_APP_DIR"; exit 1; }
# The server's other threads open and close files meanwhile: each descriptor
# is read on its own, and one that has gone in between is passed over.
log_open=no
for fd in /proc/$pid/fd/*; do
  [ "$(readlink "$fd" 2>/dev/null)" = "$log" ] && log_open=yes
done
[ "$log_open" = yes ] || { echo "log file not open"; ls -l /proc/$pid/fd; exit 1; }
[ -f "$WORK/run/databases/Kovrants.sqlite3" ] || { echo "no database in the working directory"; ls -R "$WORK/run"; exit 1; }

# 2. A second start while the first runs: refused with the message and exit
# code 0, before any database, log file or window is made.
mkdir -p "$WORK/second/app" "$WORK/second/run"
rc=0
(cd "$WORK/second/run" && SKIRMIX_APP_DIR="$WORK/second/app" SKIRMIX_CLIENT_PORT=$SECOND_CLIENT_PORT \
  timeout 30 "$SERVER" >"$WORK/second/out.txt" 2>"$WORK/second/err.txt") || rc=$?
[ "$rc" -eq 0 ] || { echo "second instance exit code $rc"; cat "$WORK/second/err.txt"; exit 1; }
grep -q '^Server Instance Already exists!$' "$WORK/second/err.txt" ||
  { echo "no refusal message"; cat "$WORK/second/err.txt"; exit 1; }
[ -z "$(ls -A "$WORK/second/app")" ] && [ -z "$(ls -A "$WORK/second/run")" ] ||
  { echo "the refused instance created files"; ls -R "$WORK/second"; exit 1; }

stop_server INT "$WORK/console-1.txt" 20
check_log 1 "$WORK/console-1.txt"
# The event viewer ended with the server.
if pgrep -f "^$VIEWER_MARK\$" >/dev/null; then echo "event viewer still running"; exit 1; fi

# 3. With the side windows open, stopped by SIGTERM: it still ends in time.
start_server "$PROBE" "$WORK/console-2.txt"
for _ in $(seq 1 100); do grep -q '^side windows open' "$WORK/console-2.txt" && break; sleep 0.05; done
grep -q '^side windows open' "$WORK/console-2.txt" || { echo "side windows not opened"; cat "$WORK/console-2.txt"; exit 1; }
stop_server TERM "$WORK/console-2.txt" 15
check_log 2 "$WORK/console-2.txt"

# 4. A killed server leaves its lock file behind; the next start is not blocked.
start_server "$SERVER" "$WORK/console-3.txt"
kill -9 $pid
wait $pid 2>/dev/null || true
trap - EXIT
pkill -f "^$VIEWER_MARK\$" || true
ls "$WORK/lock" | grep -q 'KovrantsServerInstance.lock' || { echo "no lock file left by the killed server"; exit 1; }
start_server "$SERVER" "$WORK/console-4.txt"
stop_server TERM "$WORK/console-4.txt" 20

# 5. The translation is loaded only when the system language is Chinese.
qm="${SKIRMIX_TEST_BUILD_DIR:-}/app/config/language/skirmixserver_zh.qm"
if [ -f "$qm" ]; then
  mkdir -p "$SKIRMIX_APP_DIR/config/language"
  cp "$qm" "$SKIRMIX_APP_DIR/config/language/"
  for lang in zh_CN.UTF-8 en_US.UTF-8; do
    rm -f "$log"
    LANG=$lang LC_ALL=$lang LANGUAGE= start_server "$SERVER" "$WORK/console-$lang.txt"
    stop_server TERM "$WORK/console-$lang.txt" 20
    if [ "$lang" = zh_CN.UTF-8 ]; then
      iconv -f GBK -t UTF-8 "$log" | grep -q '主线程为' || { echo "no Chinese line with LANG=$lang"; iconv -f GBK -t UTF-8 "$log"; exit 1; }
    else
      grep -q 'Main thread is' "$log" || { echo "no English line with LANG=$lang"; cat "$log"; exit 1; }
    fi
  done
else
  echo "translation not built; language check skipped"
fi

kill "$sink_pid" 2>/dev/null || true
wait "$sink_pid" 2>/dev/null || true
echo "ok: ports listened; second instance refused; log closed after SIGINT and SIGTERM; side windows closed; stale lock taken over; translation by system language"
