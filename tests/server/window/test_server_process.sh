#!/usr/bin/env bash
# The server process from outside: it starts with every address on loopback,
# listens on its three ports, ends on SIGINT and on SIGTERM with a complete
# log file whose last line is the exit line, and ends within a bound with its
# side windows open. Its single-instance lock, case by case: a second start
# while one runs is refused with exit code 0, and so is one while a live
# process holds the lock file's native lock, whatever the file says (the
# running server's, seen from another process namespace); a lock left by a
# killed instance is taken over, and so is one whose process number another
# program or the start itself has now, and one left empty or unparsable once
# it is a few seconds old; a lock file, or a removal guard beside it, that
# cannot be made, read or taken over, or that is not a regular file (a FIFO,
# a symbolic link wherever it points), ends the start with exit code 1 and
# that file and the system's error, nothing created. A file put in place of
# the running server's lock file stays when the server ends. A stale lock and a FIFO swapped at the
# lock file's path while starts run hang none of them. A stop signal while
# the start waits for another start's lock file ends it within seconds.
# With the message boxes on, it ends cleanly when stopped while any box or
# dialog that the window opens is showing, or while it waits for the lock.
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
# Processes of this script that run beside a row (starts under test, a loop
# that rewrites or swaps a lock file), ended with the row or the script.
side_pids=()
end_side() {
  local p
  for p in "${side_pids[@]}"; do
    kill -9 "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  side_pids=()
}
# Whatever ends the script ends the processes it started.
end_helpers() { end_side; end_holder; end_sink; }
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

# Starts the server in the background with application and working
# directories of its own under the given directory and the given lock
# directory; its process id is start_pid. Further arguments go to env first
# (-u NAME, NAME=VALUE).
launch_start() { # directory, lock directory, [env arguments...]
  rm -rf "$1"
  mkdir -p "$1/app" "$1/run"
  (cd "$1/run" && exec env "${@:3}" SKIRMIX_APP_DIR="$1/app" SKIRMIX_CLIENT_PORT=$SECOND_CLIENT_PORT \
    SKIRMIX_LOCK_DIR="$2" LC_ALL=C "$SERVER" >"$1/out.txt" 2>"$1/err.txt") &
  start_pid=$!
  side_pids+=("$start_pid")
}
# Whether the process runs the server and has set up its stop signal
# watcher (it catches SIGINT and SIGTERM): a stop signal from then on is the
# server's to answer.
SERVER_EXE=$(readlink -f "$SERVER")
watching_stop() { # pid
  [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$SERVER_EXE" ] || return 1
  local mask
  mask=$(awk '$1 == "SigCgt:" { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> 1) & (16#$mask >> 14) & 1 ))
}
# Waits for that, up to 20 s; fails when the process has ended first.
await_watching() { # pid
  for _ in $(seq 1 400); do
    watching_stop "$1" && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
ends_within() { # pid, bound in seconds
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
  ! kill -0 "$1" 2>/dev/null
}
# A stop signal while the start waits for another start that is writing the
# lock file this moment ends the start within seconds, as a stop of the
# running server does: exit code 0, the stop said on stderr, nothing created
# and the other start's file left alone; no box is raised (with the boxes on,
# one would stay open with nobody to answer it). The other start keeps
# changing its file, so that without the signal the wait would last until
# its bound.
stopped_waiting() { # signal, [env arguments...]
  local name="stopped-waiting-$RUN-$1"
  local dir="$WORK/lock-$name" out="$WORK/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  local file="$dir/$LOCK_FILE"
  : >"$file"
  (set +e; while :; do touch "$file"; sleep 0.2; done) &
  local writer=$!
  side_pids+=("$writer")
  launch_start "$out" "$dir" "${@:2}"
  local start=$start_pid
  await_watching $start || { echo "$name: the start did not wait for the lock"; cat "$out/err.txt"; exit 1; }
  kill -"$1" $start
  ends_within $start 3 || { echo "$name: still running 3 s after SIG$1"; cat "$out/err.txt"; exit 1; }
  local rc=0
  wait $start || rc=$?
  kill $writer 2>/dev/null || true
  wait $writer 2>/dev/null || true
  [ $rc -eq 0 ] || { echo "$name: exit code $rc after SIG$1, expected 0"; cat "$out/err.txt"; exit 1; }
  grep -qx "Start stopped while waiting for the lock file $file" "$out/err.txt" ||
    { echo "$name: the stop not said"; cat "$out/err.txt"; exit 1; }
  [ -z "$(ls -A "$out/app")" ] && [ -z "$(ls -A "$out/run")" ] ||
    { echo "$name: the stopped start created files"; ls -R "$out"; exit 1; }
  [ -f "$file" ] && [ ! -s "$file" ] || { echo "$name: the other start's lock file was touched"; ls -l "$dir"; exit 1; }
}
LOCK_FILE=KovrantsServerInstance.lock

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
  stopped_waiting TERM -u SKIRMIX_NO_DIALOGS
  stopped_waiting INT -u SKIRMIX_NO_DIALOGS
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
# before any database, log file or window is made; refused_ms is how long it
# took. The system's errors are read in the C locale.
refused_start() { # case name, lock directory, exit code, stderr line (extended regex), [wrapper...]
  local name=$1 dir=$2 want=$3 line=$4
  shift 4
  local out="$WORK/refused-$name"
  rm -rf "$out"
  mkdir -p "$out/app" "$out/run"
  local rc=0 began
  began=$(date +%s%N)
  (cd "$out/run" && SKIRMIX_APP_DIR="$out/app" SKIRMIX_CLIENT_PORT=$SECOND_CLIENT_PORT SKIRMIX_LOCK_DIR="$dir" LC_ALL=C \
    timeout -k 5 30 "$@" "$SERVER" >"$out/out.txt" 2>"$out/err.txt") || rc=$?
  # How long the start took, for the cases that bound it.
  refused_ms=$((($(date +%s%N) - began) / 1000000))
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
if wrapper_works "another user's lock and guard cases" "${as_nobody[@]}" "$WORK/lock-shared"; then
  can_as_nobody=yes
else
  can_as_nobody=no
fi
# Runs the program as the first process of a process namespace of its own,
# where no process of this script's namespace is seen (in a user namespace
# that maps this user as root, where this user may not make one otherwise).
# Followed by the program.
pid_ns=(unshare --pid --fork --kill-child --)
"${pid_ns[@]}" "$(type -P true)" 2>/dev/null || pid_ns=(unshare --user --map-root-user --pid --fork --kill-child --)
if wrapper_works "other process namespace case" "${pid_ns[@]}"; then can_pid_ns=yes; else can_pid_ns=no; fi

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
# The running server holds its lock file's native lock: a start in another
# process namespace, where the process number in the file is no process, is
# refused all the same, and the server's lock file stays its own.
if [ $can_pid_ns = yes ]; then
  cp -p "$WORK/lock/$LOCK_FILE" "$WORK/lock-running.before"
  refused_start other-pid-namespace "$WORK/lock" 0 'Server Instance Already exists!' "${pid_ns[@]}"
  cmp -s "$WORK/lock/$LOCK_FILE" "$WORK/lock-running.before" && [ "$(head -n 1 "$WORK/lock/$LOCK_FILE")" = "$pid" ] ||
    { echo "other-pid-namespace: the running server's lock file was taken over"; ls -l "$WORK/lock"; exit 1; }
fi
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
# A symbolic link in the lock file's place, wherever it points, is no lock
# file either: the start neither follows it nor takes it over, but fails at
# once (well within the bound of its wait on other starts), naming it. The
# link, and what it points at, stay as they were.
linked_lock() { # case name, what the link points at
  local dir="$WORK/lock-link-$1"
  mkdir -p "$dir"
  ln -s "$2" "$dir/$LOCK_FILE"
  refused_start "link-$1" "$dir" 1 "The lock file $dir/$LOCK_FILE is a symbolic link"
  [ "$refused_ms" -lt 10000 ] || { echo "link-$1: refused only after $refused_ms ms"; exit 1; }
  [ "$(readlink "$dir/$LOCK_FILE")" = "$2" ] || { echo "link-$1: the link changed"; ls -l "$dir"; exit 1; }
}
linked_lock dangling "$WORK/no-such-lock"
[ ! -e "$WORK/no-such-lock" ] || { echo "link-dangling: a file made where the link points"; exit 1; }
# A lock file left by a process that has ended, elsewhere: not taken over
# through the link.
printf '%s\nSkirmixServer\n%s\n' "$(sh -c 'echo $$')" "$(hostname)" >"$WORK/stale-lock-elsewhere"
cp -p "$WORK/stale-lock-elsewhere" "$WORK/stale-lock-elsewhere.before"
linked_lock stale-file "$WORK/stale-lock-elsewhere"
cmp -s "$WORK/stale-lock-elsewhere" "$WORK/stale-lock-elsewhere.before" ||
  { echo "link-stale-file: the file the link points at changed"; exit 1; }
linked_lock fifo "$WORK/lock-fifo/$LOCK_FILE"
# The guard file under which a stale lock file is removed is looked at in
# the same way: a FIFO or a symbolic link in its place ends the start,
# naming it, and the stale lock file stays.
for odd in "FIFO:is not a regular file" "link:is a symbolic link"; do
  dir="$WORK/lock-guard-${odd%%:*}"
  mkdir -p "$dir"
  printf '%s\nSkirmixServer\n%s\n' "$(sh -c 'echo $$')" "$(hostname)" >"$dir/$LOCK_FILE"
  if [ "${odd%%:*}" = FIFO ]; then mkfifo "$dir/$LOCK_FILE.rmlock"; else ln -s "$WORK/no-such-guard" "$dir/$LOCK_FILE.rmlock"; fi
  refused_start "guard-${odd%%:*}" "$dir" 1 "The lock file $dir/$LOCK_FILE.rmlock ${odd#*:}"
  [ -f "$dir/$LOCK_FILE" ] || { echo "guard-${odd%%:*}: the stale lock file has gone"; exit 1; }
done
# A guard whose path is too long for the system, where the lock file's is
# not, ends the start, naming the guard; the stale lock file stays.
long="$WORK/lock-long"
while ((${#long} + 201 <= 4062)); do long="$long/$(printf 'd%.0s' $(seq 1 200))"; done
long="$long/$(printf 'e%.0s' $(seq 1 $((4064 - ${#long} - 1))))"
mkdir -p "$long"
printf '%s\nSkirmixServer\n%s\n' "$(sh -c 'echo $$')" "$(hostname)" >"$long/$LOCK_FILE"
refused_start guard-too-long "$long" 1 "Cannot create the removal guard $long/$LOCK_FILE.rmlock: File name too long"
[ -f "$long/$LOCK_FILE" ] || { echo "guard-too-long: the stale lock file has gone"; exit 1; }
# Another user's guard left beside a stale lock file in a shared /tmp, which
# this user may not remove: the start fails, naming the guard, whether it
# can read it (it names a process that has ended) or not (left longer than
# a removal takes); the guard and the stale lock file stay.
if [ $can_as_nobody = yes ]; then
  for mode in 644:"Cannot remove the stale removal guard /tmp/$LOCK_FILE.rmlock: Operation not permitted" \
    600:"Cannot read the removal guard /tmp/$LOCK_FILE.rmlock: Permission denied"; do
    dir="$WORK/lock-shared-guard-${mode%%:*}"
    mkdir -p "$dir"
    chmod 1777 "$dir"
    printf '%s\nSkirmixServer\n%s\n' "$(sh -c 'echo $$')" "$(hostname)" >"$dir/$LOCK_FILE"
    chown 65534:65534 "$dir/$LOCK_FILE"
    printf '%s\nSkirmixServer\n%s\n' "$(sh -c 'echo $$')" "$(hostname)" >"$dir/$LOCK_FILE.rmlock"
    chmod "${mode%%:*}" "$dir/$LOCK_FILE.rmlock"
    touch -d '-1 minute' "$dir/$LOCK_FILE.rmlock"
    refused_start "others-guard-${mode%%:*}" /tmp 1 "${mode#*:}" "${as_nobody[@]}" "$dir"
    [ -f "$dir/$LOCK_FILE" ] && [ -f "$dir/$LOCK_FILE.rmlock" ] ||
      { echo "others-guard-${mode%%:*}: the stale lock file or the guard has gone"; ls -l "$dir"; exit 1; }
  done
fi
# A stop while the start waits for another start's lock file.
stopped_waiting TERM
stopped_waiting INT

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

# A file put in place of the running server's lock file is not the server's
# to remove: it stays when the server ends.
start_server "$SERVER" "$WORK/console-replaced.txt"
printf 'another file\n' >"$WORK/lock/$LOCK_FILE.other"
mv -f "$WORK/lock/$LOCK_FILE.other" "$WORK/lock/$LOCK_FILE"
stop_server TERM "$WORK/console-replaced.txt" 20
[ "$(cat "$WORK/lock/$LOCK_FILE" 2>/dev/null)" = "another file" ] ||
  { echo "replaced: the file put in the lock file's place was removed"; ls -l "$WORK/lock"; exit 1; }
rm -f "$WORK/lock/$LOCK_FILE"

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
# A lock left by a process that has ended, swapped over and over with a FIFO
# at the lock file's path by another process while several starts run, as
# any user may do in the shared temporary directory. No start waits on the
# FIFO: each refuses it, takes the lock over and runs (the others then see
# it running), or waits for another start, and each ends on SIGTERM within a
# bound: within seconds when it has not become the running server, as the
# running server does otherwise. With the removal guard held none can take
# the lock over.
# The swapper exchanges the two names in one step (renameat2 with
# RENAME_EXCHANGE), so that the path always holds one of them, and at once
# back: the FIFO stands there for a moment at a time, many times a
# millisecond, and a start that looks at the path mostly finds the stale
# lock. Where the file system cannot exchange, it renames each in turn. A
# name left empty (the stale lock removed) gets a new stale lock unless a
# start's lock file stands there.
swap_with_fifo() { # lock file, stale lock to copy
  python3 -c '
import ctypes, errno, os, sys
path, stale = sys.argv[1:]
side, spare = path + ".fifo", path + ".spare"
contents = open(stale, "rb").read()
def put_stale(name):
    with open(spare, "wb") as f:
        f.write(contents)
    try:
        os.link(spare, name)
    except FileExistsError:
        pass
    os.unlink(spare)
def swap():
    global exchange
    if exchange:
        if libc.renameat2(AT_FDCWD, p, AT_FDCWD, s, RENAME_EXCHANGE) == 0:
            return True
        if ctypes.get_errno() not in (errno.EINVAL, errno.ENOSYS):
            return False
        exchange = False
    try:
        os.link(path, spare)
        os.replace(side, path)
        os.replace(spare, side)
        return True
    except OSError:
        return False
put_stale(path)
os.mkfifo(side)
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
p, s = os.fsencode(path), os.fsencode(side)
exchange = hasattr(libc, "renameat2")
while True:
    if swap():
        swap()
        for _ in range(2000):
            pass
    else:
        for name in (path, side):
            if not os.path.lexists(name):
                put_stale(name)
' "$1" "$2" 2>"$1.swapper.txt" &
  swapper_pid=$!
  side_pids+=("$swapper_pid")
}
swapped_lock() { # case: "guard free" or "guard held"
  local name="swapped-${1// /-}"
  local dir="$WORK/lock-$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  local file="$dir/$LOCK_FILE"
  printf '%s\nSkirmixServer\n%s\n' "$(sh -c 'echo $$')" "$(hostname)" >"$WORK/$name-stale"
  if [ "$1" = "guard held" ]; then
    printf '%s\nSkirmixServer\n%s\n' "$$" "$(hostname)" >"$file.rmlock"
    hold_file "$file.rmlock"
  fi
  swap_with_fifo "$file" "$WORK/$name-stale"
  local swapper=$swapper_pid
  # The starts begin once the swapping has.
  local swapping=no
  for _ in $(seq 1 400); do [ -p "$file" ] && { swapping=yes; break; }; sleep 0.05; done
  [ $swapping = yes ] || { echo "$name: the lock file is not being swapped"; ls -l "$dir"; cat "$file.swapper.txt"; exit 1; }
  local starts=() i n=6
  for ((i = 1; i <= n; i++)); do
    launch_start "$WORK/$name-$i" "$dir"
    starts+=("$start_pid")
  done
  # Some end on their own; the others are signalled once they watch for it
  # and have met the swapping for a moment.
  for ((i = 0; i < n; i++)); do await_watching "${starts[i]}" || true; done
  sleep 1
  for ((i = 0; i < n; i++)); do kill -TERM "${starts[i]}" 2>/dev/null || true; done
  for ((i = 0; i < n; i++)); do
    local out="$WORK/$name-$((i + 1))"
    # One that has become the running server (its database and log made
    # past the lock) shuts down as the server does.
    if ! ends_within "${starts[i]}" 3 &&
      ! { find "$out/app" "$out/run" -mindepth 1 | grep -q . && ends_within "${starts[i]}" 20; }; then
      echo "$name: start $((i + 1)) still running after SIGTERM, waiting in $(cat "/proc/${starts[i]}/wchan" 2>/dev/null)"
      cat "$out/err.txt"; exit 1
    fi
    local rc=0
    wait "${starts[i]}" || rc=$?
    case $rc in
      0) ;;
      1) grep -qx "The lock file $file is not a regular file" "$out/err.txt" ||
           { echo "$name: start $((i + 1)) failed"; cat "$out/err.txt"; exit 1; } ;;
      *) echo "$name: start $((i + 1)) ended with $rc"; cat "$out/err.txt"; exit 1 ;;
    esac
  done
  kill $swapper 2>/dev/null || true
  wait $swapper 2>/dev/null || true
  end_holder
  if pgrep -f "^$VIEWER_MARK\$" >/dev/null; then echo "$name: event viewer still running"; exit 1; fi
}
swapped_lock "guard held"
swapped_lock "guard free"

# A lock file whose process number another program has taken since (here a
# sleep of this script's), or that names the start's own process (as the
# first process of a container, restarted after a kill, gets it again), was
# left by a server that no longer runs: the start takes it over at once, and
# the file becomes its own. One whose process still runs the program it
# names is that program's, and the start is refused.
PROGRAM=$(basename "$SERVER_EXE")
sleep 600 &
sleeper=$!
side_pids+=("$sleeper")
for _ in $(seq 1 400); do [ "$(readlink "/proc/$sleeper/exe")" != "$(readlink /proc/$$/exe)" ] && break; sleep 0.05; done
SLEEP_PROGRAM=$(basename "$(readlink "/proc/$sleeper/exe")")
taken_over_lock() { # case name, [start_server program and arguments...]
  local file="$WORK/lock/$LOCK_FILE" console="$WORK/console-taken-over-$1.txt"
  start_server "${2:-$SERVER}" "$console" "${@:3}"
  [ "$(head -n 1 "$file")" = "$pid" ] && [ "$(sed -n 2p "$file")" = "$PROGRAM" ] && [ "$(wc -l <"$file")" -eq 5 ] ||
    { echo "$1: lock file not the server's own"; cat "$file"; exit 1; }
  stop_server TERM "$console" 20
}
printf '%s\n%s\n%s\n' "$sleeper" "$PROGRAM" "$(hostname)" >"$WORK/lock/$LOCK_FILE"
taken_over_lock reused-pid
# The shell writes its own process number into the lock file and becomes
# the server, which keeps it.
taken_over_lock own-pid bash -c 'printf "%s\n%s\n%s\n" $$ "$1" "$(hostname)" >"$SKIRMIX_LOCK_DIR/$2" && exec "$3"' \
  sh "$PROGRAM" "$LOCK_FILE" "$SERVER"
printf '%s\n%s\n%s\n' "$sleeper" "$SLEEP_PROGRAM" "$(hostname)" >"$WORK/lock/$LOCK_FILE"
cp -p "$WORK/lock/$LOCK_FILE" "$WORK/lock-sleeper.before"
refused_start live-pid-same-program "$WORK/lock" 0 'Server Instance Already exists!'
cmp -s "$WORK/lock/$LOCK_FILE" "$WORK/lock-sleeper.before" ||
  { echo "live-pid-same-program: the lock file was taken over"; cat "$WORK/lock/$LOCK_FILE"; exit 1; }
end_side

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
