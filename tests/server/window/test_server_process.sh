#!/usr/bin/env bash
# The server process from outside: it starts with every address on loopback,
# listens on its three ports, ends on SIGINT and on SIGTERM with a complete
# log file whose last line is the exit line, and ends within a bound with its
# side windows open. Its single-instance lock, case by case: a second start
# while one runs is refused with exit code 0, and so is one while a live
# process holds the lock file's native lock, whatever the file says; a lock
# left by a killed instance is taken over, and so is one left empty or
# unparsable once it is a few seconds old; a lock file that cannot be made,
# read or taken over, or that is not a regular file, ends the start with exit
# code 1 and the file and the system's error, nothing created.
# With the message boxes on, it ends cleanly when stopped while any box or
# dialog that the window opens is showing.
set -euo pipefail
SERVER=$1
PROBE=$2
# The third argument is the discard sink; a fourth, "dialogs", runs only the
# stops with the boxes on, so that the two runs can go side by side.
SINK=$3
RUN=${4:-process}
WORK=${SKIRMIX_TEST_SCRATCH:-$(mktemp -d)}/server-$RUN
rm -rf "$WORK"
mkdir -p "$WORK/app" "$WORK/run" "$WORK/lock"

# The server listens on ports this script takes (tests/take_port.sh) and
# sends to the robots, to all clients and to the competition server at the
# discard ports of a sink it starts: other tests run beside this one.
# The two runs take their ports from ranges of their own.
. "$(dirname "$0")/../../take_port.sh"
if [ "$RUN" = dialogs ]; then PORTS=(29000 31999); else PORTS=(26000 28999); fi
take_port CLIENT_PORT "${PORTS[@]}"
take_port ROBOT_PORT "${PORTS[@]}"
take_port DEVICE_PORT "${PORTS[@]}"
take_port SECOND_CLIENT_PORT "${PORTS[@]}"
"$SINK" >"$WORK/sink.txt" 2>&1 &
sink_pid=$!
end_sink() { kill "$sink_pid" 2>/dev/null || true; wait "$sink_pid" 2>/dev/null || true; }
# A process of this script that holds a lock file's native lock (hold_file).
holder_pid=
end_holder() {
  [ -n "$holder_pid" ] || return 0
  kill "$holder_pid" 2>/dev/null || true
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=
}
# Whatever ends the script ends the processes it started.
end_helpers() { end_holder; end_sink; }
trap end_helpers EXIT
for _ in $(seq 1 400); do grep -q '^sink udp' "$WORK/sink.txt" && break; sleep 0.05; done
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

start_server() { # program, console file, [arguments...]
  (cd "$WORK/run" && exec "$1" "${@:3}" >"$2" 2>&1) &
  pid=$!
  trap 'kill -9 $pid 2>/dev/null || true; pkill -f "^$VIEWER_MARK\$" || true; end_helpers' EXIT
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
  trap end_helpers EXIT
  [ "$rc" -eq 0 ] || { echo "exit code $rc after SIG$1"; cat "$2"; exit 1; }
  if ss -Hltn "sport = :$CLIENT_PORT" | grep -q .; then echo "still listening after SIG$1"; exit 1; fi
}

check_log() { # run number, console file[, "viewer missing"]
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
  if [ "${3:-}" = "viewer missing" ]; then
    grep -q '^robot event process start error:' "$2" || { echo "no event viewer failure"; cat "$2"; exit 1; }
  else
    grep -q '^robot event started!$' "$2" || { echo "event viewer not started"; cat "$2"; exit 1; }
  fi
  grep -qE '^Main thread is [0-9]+$' "$2" || { echo "no main thread line on the console"; cat "$2"; exit 1; }
}

# The "dialogs" run: with the message boxes on, stopped while a box or dialog
# that the window opened is showing, the server ends with exit code 0 and the
# exit line last. The probe opens each one; without the event viewer program
# the error box about it opens on its own, as at a first start on a new
# machine.
dialog_row() { # what the probe opens, signal, the window shown ("<class> <title>", regex), event viewer program
  local console="$WORK/console-dialog-$1-$2.txt"
  rm -f "$log"
  start_server env "$console" -u SKIRMIX_NO_DIALOGS SKIRMIX_EVENT_VIEWER="$4" "$PROBE" "$1"
  local shown=no
  for _ in $(seq 1 400); do
    grep -qE "^shown: $3\$" "$console" && { shown=yes; break; }
    sleep 0.05
  done
  [ $shown = yes ] || { echo "$1: $3 not shown"; cat "$console"; exit 1; }
  stop_server "$2" "$console" 20
  if [ -x "$4" ]; then check_log 1 "$console"; else check_log 1 "$console" "viewer missing"; fi
  if pgrep -f "^$VIEWER_MARK\$" >/dev/null; then echo "$1: event viewer still running"; exit 1; fi
}
# A start refused with the boxes on shows its error box until it is
# answered; a stop signal answers it as the referee would, and the start
# ends with its exit code. The lock file's place holds a FIFO.
refused_box_row() { # signal
  local out="$WORK/refused-box-$1"
  mkdir -p "$out/lock" "$out/app" "$out/run"
  mkfifo "$out/lock/KovrantsServerInstance.lock"
  (cd "$out/run" && exec env -u SKIRMIX_NO_DIALOGS SKIRMIX_APP_DIR="$out/app" SKIRMIX_CLIENT_PORT=$SECOND_CLIENT_PORT \
    SKIRMIX_LOCK_DIR="$out/lock" LC_ALL=C "$SERVER" >"$out/out.txt" 2>"$out/err.txt") &
  local box_pid=$!
  local said=no
  for _ in $(seq 1 400); do
    grep -q 'is not a regular file$' "$out/err.txt" && { said=yes; break; }
    kill -0 $box_pid 2>/dev/null || break
    sleep 0.05
  done
  [ $said = yes ] || { echo "refused box: no failure said"; cat "$out/err.txt"; kill -9 $box_pid 2>/dev/null; exit 1; }
  kill -"$1" $box_pid
  for _ in $(seq 1 400); do kill -0 $box_pid 2>/dev/null || break; sleep 0.05; done
  if kill -0 $box_pid 2>/dev/null; then
    kill -9 $box_pid; wait $box_pid 2>/dev/null || true
    echo "refused box: still open 20 s after SIG$1"; exit 1
  fi
  local rc=0
  wait $box_pid || rc=$?
  [ "$rc" -eq 1 ] || { echo "refused box: exit code $rc after SIG$1, expected 1"; cat "$out/err.txt"; exit 1; }
}
if [ "$RUN" = dialogs ]; then
  refused_box_row TERM
  refused_box_row INT
  NO_VIEWER="$WORK/no-such-viewer"
  dialog_row none TERM 'QMessageBox error' "$NO_VIEWER"
  dialog_row ready TERM 'QMessageBox Confirm' "$WORK/viewer.sh"
  dialog_row win TERM 'QMessageBox Warning' "$WORK/viewer.sh"
  dialog_row result TERM 'ConfirmDlg .*' "$WORK/viewer.sh"
  dialog_row selfcheck TERM 'SelfCheckWidget .*' "$WORK/viewer.sh"
  dialog_row offline TERM 'ServerOfflineWidget .*' "$WORK/viewer.sh"
  end_sink
  echo "ok: stopped with each box or dialog open, boxes on"
  exit 0
fi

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

# A start that the lock refuses: its exit code and the one line on stderr,
# before any database, log file or window is made. The system's errors are
# read in the C locale.
refused_start() { # case name, lock directory, exit code, stderr line (extended regex), [wrapper...]
  local name=$1 dir=$2 want=$3 line=$4
  shift 4
  local out="$WORK/refused-$name"
  rm -rf "$out"
  mkdir -p "$out/app" "$out/run"
  local rc=0
  (cd "$out/run" && SKIRMIX_APP_DIR="$out/app" SKIRMIX_CLIENT_PORT=$SECOND_CLIENT_PORT SKIRMIX_LOCK_DIR="$dir" LC_ALL=C \
    timeout -k 5 30 "$@" "$SERVER" >"$out/out.txt" 2>"$out/err.txt") || rc=$?
  [ "$rc" -eq "$want" ] || { echo "$name: exit code $rc, expected $want"; cat "$out/err.txt"; exit 1; }
  grep -v '^QStandardPaths: ' "$out/err.txt" | grep -qxE "$line" ||
    { echo "$name: stderr lacks: $line"; cat "$out/err.txt"; exit 1; }
  [ -z "$(ls -A "$out/app")" ] && [ -z "$(ls -A "$out/run")" ] ||
    { echo "$name: the refused instance created files"; ls -R "$out"; exit 1; }
}
# Whether a wrapper below works here, tried with `true` in place of the
# program: its mounts need root, a real one or a namespace's, and its change
# of user a user that exists in this user namespace. When it cannot work,
# says that the cases that need it are skipped, and why.
wrapper_works() { # cases, wrapper... (up to the program)
  local why
  why=$("${@:2}" "$(type -P true)" 2>&1) && return 0
  echo "$1 skipped: ${why:-the wrapper failed}"
  return 1
}
# Runs the program with its lock directory made read-only for it alone: a
# read-only bind mount in a mount namespace of its own, which root cannot
# write either.
# Followed by the directory, then the program.
read_only=(unshare -m -- sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' sh)
mkdir -p "$WORK/lock-ro"
if wrapper_works "read-only lock cases" "${read_only[@]}" "$WORK/lock-ro"; then can_read_only=yes; else can_read_only=no; fi
LOCK_FILE=KovrantsServerInstance.lock
# Runs the program as the unprivileged user nobody with the given directory
# as its /tmp, shared by every user: a bind mount in a mount namespace of its
# own. The program is opened before the mount (which hides a build tree under
# /tmp) and before the user changes, and run through that descriptor, so that
# it runs wherever the build tree lies.
# Followed by the directory, then the program.
as_nobody=(unshare -m -- sh -c 'exec 3<"$2" && mount --bind "$1" /tmp &&
  exec setpriv --reuid=65534 --regid=65534 --clear-groups /proc/self/fd/3' sh)
mkdir -p "$WORK/lock-shared"
chmod 1777 "$WORK/lock-shared"
if wrapper_works "another user's lock case" "${as_nobody[@]}" "$WORK/lock-shared"; then
  can_as_nobody=yes
else
  can_as_nobody=no
fi

# Holds the native lock of the given file in a process of this script until
# end_holder, as a lock's owner holds it on its file for as long as it runs:
# the shell opens the file, flock(1) locks that open file, and the shell
# becomes a sleep that keeps it open.
hold_file() { # file
  local ready="$WORK/holder-ready"
  rm -f "$ready"
  (exec 9<"$1" && flock -n 9 && : >"$ready" && exec sleep 600) >"$WORK/holder.txt" 2>&1 &
  holder_pid=$!
  for _ in $(seq 1 400); do
    [ -e "$ready" ] && return 0
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the native lock of $1 not taken"; cat "$WORK/holder.txt"; exit 1
}

# 2. Lock cases while the first server runs: a second start is refused with
# exit code 0; a directory that cannot be made, a read-only one, another
# user's lock file that cannot be read and a FIFO in the lock file's place
# are failed starts.
refused_start held "$WORK/lock" 0 'Server Instance Already exists!'
refused_start missing /proc/no-such-dir 1 \
  "Cannot create the lock file /proc/no-such-dir/$LOCK_FILE: No such file or directory"
if [ $can_read_only = yes ]; then
  refused_start read-only "$WORK/lock-ro" 1 \
    "Cannot create the lock file $WORK/lock-ro/$LOCK_FILE: Read-only file system" "${read_only[@]}" "$WORK/lock-ro"
fi
# Another user's lock file that this user cannot read, in a shared /tmp: who
# holds it cannot be told, so the start fails and the file stays.
if [ $can_as_nobody = yes ]; then
  printf '%s\nSkirmixServer\n%s\n' "$(sh -c 'echo $$')" "$(hostname)" >"$WORK/lock-shared/$LOCK_FILE"
  chmod 600 "$WORK/lock-shared/$LOCK_FILE"
  refused_start unreadable /tmp 1 "Cannot read the lock file /tmp/$LOCK_FILE: Permission denied" \
    "${as_nobody[@]}" "$WORK/lock-shared"
  [ -f "$WORK/lock-shared/$LOCK_FILE" ] || { echo "the unreadable lock file has gone"; exit 1; }
fi
# A lock file whose native lock a live process holds is its owner's, whatever
# it says and however old it is: a start that stalled before writing it, or
# a server in another process namespace sharing the lock directory, whose
# process number is no process here. The start is refused as a second
# instance and the file stays as it was.
held_lock() { # case name, contents, modification time ("now" for a young file)
  local dir="$WORK/lock-held-$1"
  mkdir -p "$dir"
  local file="$dir/$LOCK_FILE"
  printf '%s' "$2" >"$file"
  [ "$3" = now ] || touch -d "$3" "$file"
  cp -p "$file" "$WORK/held-$1.before"
  hold_file "$file"
  refused_start "held-$1" "$dir" 0 'Server Instance Already exists!'
  end_holder
  cmp -s "$file" "$WORK/held-$1.before" || { echo "held-$1: the held lock file was taken over"; ls -l "$dir"; exit 1; }
}
held_lock empty '' '-1 minute'
held_lock young-empty '' now
held_lock other-namespace "$(sh -c 'echo $$')"$'\nSkirmixServer\n'"$(hostname)"$'\n' now
# A FIFO in the lock file's place: no lock file, and reading it would wait
# for a writer. The start fails at once, naming it.
mkdir -p "$WORK/lock-fifo"
mkfifo "$WORK/lock-fifo/$LOCK_FILE"
refused_start fifo "$WORK/lock-fifo" 1 "The lock file $WORK/lock-fifo/$LOCK_FILE is not a regular file"

stop_server INT "$WORK/console-1.txt" 20
check_log 1 "$WORK/console-1.txt"
# The event viewer ended with the server.
if pgrep -f "^$VIEWER_MARK\$" >/dev/null; then echo "event viewer still running"; exit 1; fi

# 3. With the side windows open, stopped by SIGTERM: it still ends in time.
start_server "$PROBE" "$WORK/console-2.txt"
for _ in $(seq 1 400); do grep -q '^side windows open' "$WORK/console-2.txt" && break; sleep 0.05; done
grep -q '^side windows open' "$WORK/console-2.txt" || { echo "side windows not opened"; cat "$WORK/console-2.txt"; exit 1; }
stop_server TERM "$WORK/console-2.txt" 15
check_log 2 "$WORK/console-2.txt"

# 4. A killed server leaves its lock file behind; the next start is not blocked.
start_server "$SERVER" "$WORK/console-3.txt"
kill -9 $pid
wait $pid 2>/dev/null || true
trap end_helpers EXIT
pkill -f "^$VIEWER_MARK\$" || true
ls "$WORK/lock" | grep -q "^$LOCK_FILE\$" || { echo "no lock file left by the killed server"; exit 1; }
# A lock left that way in a read-only directory cannot be taken over: a
# failed start, not a second instance.
if [ $can_read_only = yes ]; then
  refused_start stale-read-only "$WORK/lock" 1 \
    "Cannot remove the lock file $WORK/lock/$LOCK_FILE left by process [0-9]+, which no longer runs: Read-only file system" \
    "${read_only[@]}" "$WORK/lock"
  [ -f "$WORK/lock/$LOCK_FILE" ] || { echo "the stale lock file has gone"; exit 1; }
fi
start_server "$SERVER" "$WORK/console-4.txt"
stop_server TERM "$WORK/console-4.txt" 20

# A lock file that holds no process's information, as a crash or a full disk
# leaves it, is taken over: at once when it is old, and after a few seconds
# when it is young, as a start that is writing its lock file this moment
# leaves it.
incomplete_lock() { # case name, contents, modification time ("now" for a young file)
  local file="$WORK/lock/$LOCK_FILE" console="$WORK/console-incomplete-$1.txt"
  printf '%s' "$2" >"$file"
  [ "$3" = now ] || touch -d "$3" "$file"
  local made
  made=$(stat -c %.3Y "$file")
  start_server "$SERVER" "$console"
  [ "$(head -n 1 "$file")" = "$pid" ] || { echo "$1: lock file not taken over"; cat "$file"; exit 1; }
  if [ "$3" = now ]; then
    awk -v made="$made" -v taken="$(stat -c %.3Y "$file")" 'BEGIN { exit !(taken - made >= 4.9) }' ||
      { echo "$1: a lock file younger than a few seconds taken over"; exit 1; }
  fi
  stop_server TERM "$console" 20
}
incomplete_lock empty '' '-1 minute'
incomplete_lock garbage $'garbage\nno process\n' '-1 minute'
incomplete_lock young-empty '' now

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

end_sink
echo "ok: ports listened; lock cases; log closed after SIGINT and SIGTERM; side windows closed; stale and incomplete locks taken over; translation by system language"
