#!/usr/bin/env bash
# A whole match with every program of the system running: the referee
# server, two robots whose controllers talk to the real radio bridge
# (`linkrelay sta`) over pseudo-terminals, the field devices, a team client and
# the competition and live-broadcast servers. They talk over loopback inside
# the private network namespace of the test run (tests send to 127.0.0.0/8
# only), each port one this script takes for the run (tests/take_port.sh),
# since the other tests run beside it:
#
#   referee        robot link on UDP ROBOT, frames for the robots to the radio
#                  at 127.0.0.1:RADIO; team clients on TCP CLIENT, the packages
#                  to all clients to 127.0.0.1:ALL (in place of the multicast
#                  group); field devices on UDP DEVICE at 127.0.0.x
#   radio          passes each frame for the robots to 127.0.0.1:BRIDGE1 and :BRIDGE6
#   robot 1, 6     red and blue infantry; each bridge hears the radio at
#                  127.0.0.1:BRIDGE<id> and sends to the referee at 127.0.0.1:ROBOT
#   field devices  127.0.0.10 (central), .21 (red rune), .31 (red airport), port DEVICE
#   team client    of robot 6, to 127.0.0.1:CLIENT, listening on 127.0.0.1:ALL
#   web peers      the competition server and two live servers on
#                  127.0.0.1:WEB, :LIVE1 and :LIVE2, as the referee's settings name them
#
# The robots report through their bridges, the referee starts the match, the
# commands reach the robots' serial lines, the red robot hits the big rune
# and the rune device completes it, the blue robot is hit and then shut down
# by the referee, the match is judged, confirmed and committed, and the
# reports reach the competition and live-broadcast servers. Then it checks
# what every peer saw and the rows in the match database.
#
# Nothing is created outside its scratch directory; every process it starts
# dies with it.
set -euo pipefail
REFEREE=$1
ROBOT=$2
DEVICES=$3
CLIENT=$4
WEB=$5
RADIO=$6
export PATH="$PATH:/usr/sbin:/sbin"

# ---- only inside a private network namespace
HERE_NS=$(readlink /proc/self/ns/net)
LINKS=$(ip -o link show | awk -F': ' '{sub(/@.*/, "", $2); print $2}' | sort | tr '\n' ' ')
if [ "${SKIRMIX_TEST_PRIVATE_NETNS:-}" != "$HERE_NS" ] && [ "$LINKS" != "lo " ]; then
  echo "run_match.sh refuses to run: this network namespace has interfaces besides lo ($LINKS)" \
       "and is not the private one of scripts/run-tests.sh. Run it through 'bash scripts/run-tests.sh build'" \
       "or inside 'unshare --net'." >&2
  exit 1
fi
for tool in ip setsid setpriv ss pgrep ps sqlite3 iconv; do
  command -v "$tool" >/dev/null || { echo "run_match.sh needs $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# ---- the ports of this run
. "$(dirname "$0")/../take_port.sh"
for name in ROBOT RADIO CLIENT ALL DEVICE BRIDGE1 BRIDGE6 WEB LIVE1 LIVE2; do
  take_port "PORT_$name" 20000 25999
done

# No override of an address, a port or a file from the caller's environment
# reaches the programs: they get the ones set below.
for v in $(compgen -e); do
  case $v in
    SKIRMIX_TEST_*) ;;
    SKIRMIX_*|LINKRELAY_*) unset "$v" ;;
  esac
done

WORK=${SKIRMIX_TEST_SCRATCH:-$(mktemp -d)}/match
rm -rf "$WORK"
mkdir -p "$WORK"
SERVER_DIR=$WORK/server
mkdir -p "$SERVER_DIR"/{app,run,config/Kovrants,data,home,tmp,lock} "$WORK"/{robot1,robot6}
chmod 700 "$SERVER_DIR/tmp"

# ---- processes: each started here is recorded and ended by its id
declare -A PID=()
declare -A GROUP=()
STOPPED=()

show_logs() {
  for log in "$WORK"/*.log; do
    echo "----- $(basename "$log") (last 40 lines, cut at 240 characters)" >&2
    grep -v 'HPLiveBroadlive' "$log" | tail -n 40 | cut -c1-240 >&2 || true
  done
}

stop_process() { # name, seconds to wait after SIGTERM
  local pid=${PID[$1]:-}
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $(($2 * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2>/dev/null || true
  local rc=0
  wait "$pid" 2>/dev/null || rc=$?
  unset "PID[$1]"
  STOPPED+=("$1=$rc")
}

# Processes still living in one of this run's process groups (each program
# started here leads one; the bridges and the tools they run are in their
# robot's).
leftovers() {
  local found=()
  for name in "${!GROUP[@]}"; do
    for p in $(pgrep -g "${GROUP[$name]}" 2>/dev/null); do found+=("$p"); done
  done
  echo "${found[@]}"
}

cleanup() {
  local rc=$?
  trap - EXIT
  for name in "${!PID[@]}"; do stop_process "$name" 5; done
  # What a stopped program had started may take a moment to end.
  local left waited=0
  left=$(leftovers)
  while [ -n "$left" ] && [ "$waited" -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
    left=$(leftovers)
  done
  if [ -n "$left" ]; then
    echo "FAIL: processes left in the match's process groups:" >&2
    ps -o pid,pgid,args -p "${left// /,}" >&2 || true
    for p in $left; do kill -KILL "$p" 2>/dev/null || true; done
    rc=1
  fi
  if [ "$rc" -ne 0 ]; then
    show_logs
  fi
  exit "$rc"
}
trap cleanup EXIT
# A stop from outside (a test time-out) cleans up as well.
trap 'exit 143' TERM INT HUP

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts a program in a process group of its own, sent SIGTERM should this
# script end without stopping it.
spawn() { # name, program and arguments
  local name=$1
  shift
  setsid setpriv --pdeathsig TERM -- "$@" >"$WORK/$name.log" 2>&1 &
  PID[$name]=$!
  GROUP[$name]=$!
}

alive() { # name
  kill -0 "${PID[$1]}" 2>/dev/null
}

wait_for() { # seconds, description, command...
  local bound=$1 what=$2
  local deadline=$((SECONDS + bound))
  shift 2
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: not within $bound s"
    [ -z "${PID[referee]:-}" ] || alive referee || fail "$what: the referee server ended"
    sleep 0.1
  done
}

has_line() { # log name, fixed text
  grep -qF -- "$2" "$WORK/$1.log"
}

expect_line() { # log name, fixed text
  has_line "$@" || fail "no line with '$2' in $1.log"
}

# ---- the referee's machine: the server's program directory with the team
# clients' program, its working directory and its settings (the
# live-broadcast servers and the division of the saved account)
printf 'SkirmixClient, release 3.0.2, build 126, for the e2e match\n' >"$SERVER_DIR/app/SkirmixClient.exe"
cat >"$SERVER_DIR/config/Kovrants/SkirmixServer.conf" <<EOF
[account]
Division=South

[config]
web_server=http://127.0.0.1:$PORT_WEB
local_html_ip=http://127.0.0.1:$PORT_LIVE1
local_html_ip2=http://127.0.0.1:$PORT_LIVE2
EOF

spawn web "$WEB" "$PORT_WEB" "$PORT_LIVE1" "$PORT_LIVE2"
wait_for 20 "web peers listening" has_line web "web peers listening"

# The field devices bind their addresses on the device port first: the
# server's socket on that port takes every other address.
spawn field "$DEVICES" 127.0.0 "$PORT_DEVICE"
wait_for 20 "field devices listening" has_line field "field devices listening"
# The robots' radio, listening before the referee sends to it.
spawn radio "$RADIO" "$PORT_RADIO" "$PORT_BRIDGE1" "$PORT_BRIDGE6"
wait_for 20 "radio listening" has_line radio "radio: passing datagrams"

# ---- the match
# In the sanitizer build the referee may get options of its own
# (tests/e2e/CMakeLists.txt says why); the other programs keep the suite's.
REFEREE_SANITIZER=()
if [ -n "${SKIRMIX_TEST_REFEREE_ASAN_OPTIONS:-}" ]; then
  REFEREE_SANITIZER=(ASAN_OPTIONS="$SKIRMIX_TEST_REFEREE_ASAN_OPTIONS"
                     LSAN_OPTIONS="${SKIRMIX_TEST_REFEREE_LSAN_OPTIONS:-}")
fi
START=$SECONDS
spawn referee env -C "$SERVER_DIR/run" "${REFEREE_SANITIZER[@]}" HOME="$SERVER_DIR/home" XDG_CONFIG_HOME="$SERVER_DIR/config" \
  XDG_DATA_HOME="$SERVER_DIR/data" XDG_RUNTIME_DIR="$SERVER_DIR/tmp" TMPDIR="$SERVER_DIR/tmp" \
  SKIRMIX_APP_DIR="$SERVER_DIR/app" SKIRMIX_LOCK_DIR="$SERVER_DIR/lock" SKIRMIX_NO_DIALOGS=1 \
  SKIRMIX_ROBOT_PORT="$PORT_ROBOT" SKIRMIX_CLIENT_PORT="$PORT_CLIENT" SKIRMIX_DEVICE_PORT="$PORT_DEVICE" \
  SKIRMIX_ROBOT_BROADCAST="127.0.0.1:$PORT_RADIO" SKIRMIX_ROBOT_SOURCES=127.0.0.0/8 SKIRMIX_DEVICE_NET=127.0.0 \
  SKIRMIX_CLIENT_MULTICAST="127.0.0.1:$PORT_ALL" \
  QT_QPA_PLATFORM=offscreen "$REFEREE"
listening() {
  [ -n "$(ss -Hltn "sport = :$PORT_CLIENT")" ] && [ -n "$(ss -Hlun "sport = :$PORT_ROBOT")" ] &&
    [ "$(ss -Hlun "sport = :$PORT_DEVICE" | wc -l)" -gt 3 ]
}
wait_for 30 "server listening on TCP $PORT_CLIENT, UDP $PORT_ROBOT and UDP $PORT_DEVICE" listening
spawn robot1 env TMPDIR="$WORK/robot1" "$ROBOT" 1 1 0A000001 1500 "$PORT_BRIDGE1" "$PORT_ROBOT" --hunter
spawn robot6 env TMPDIR="$WORK/robot6" "$ROBOT" 1 6 0B000006 1500 "$PORT_BRIDGE6" "$PORT_ROBOT" --target
spawn client "$CLIENT" "127.0.0.1:$PORT_CLIENT" "127.0.0.1:$PORT_ALL" "$SERVER_DIR/app/SkirmixClient.exe" 5 6 Owls

referee_done() {
  if has_line referee "referee: FAILED"; then fail "$(grep -F 'referee: FAILED' "$WORK/referee.log")"; fi
  has_line referee "referee: match committed"
}
wait_for 150 "the scripted match" referee_done
reports_arrived() {
  has_line web "competition POST /api/games/4711/result.json" &&
    has_line web "competition POST /api/games/4711/statistics.json" &&
    has_line web "live1 POST /game_result.json" && has_line web "live2 POST /game_result.json"
}
wait_for 30 "the result reports at the web peers" reports_arrived
# The client's view of the end: the confirmed state in the package to all clients.
wait_for 20 "the confirmed match at the team client" has_line client "client: match state 7"
MATCH_SECONDS=$((SECONDS - START))

# ---- orderly end: the server first (its log and database close), then the peers
stop_process referee 20
for peer in web radio robot1 robot6 field client; do stop_process "$peer" 10; done
for entry in "${STOPPED[@]}"; do
  [ "${entry#*=}" -eq 0 ] || fail "${entry%%=*} ended with status ${entry#*=}"
done

# ---- what the referee's script saw in the window
for step in "win condition: all robots of a team killed, no bases; red big rune after 3 s" "logged in" "scheduled game shown" \
  "robots, field devices and the blue client are online" "fighting" \
  "red big rune active and the blue robot hit" "red wins, all opponents killed" "match committed"; do
  expect_line referee "referee: $step"
done

# ---- the robots: synchronised, commands carried out from their serial lines
for id in 1 6; do
  expect_line "robot$id" "robot $id: bridge running on /dev/pts/"
  if has_line "robot$id" "the bridge had ended"; then fail "the bridge of robot $id ended during the match"; fi
  expect_line "robot$id" "robot $id: command sync: expecting command 1"
  grep -qE "^robot $id: command reset 3/1/[0-9]+ carried out, HP 1500$" "$WORK/robot$id.log" ||
    fail "robot $id carried out no reset"
done
expect_line robot1 "robot 1: field status: red big rune state 1, owner 0"
expect_line robot1 "robot 1: fires a shot and hits the big rune"
expect_line robot1 "robot 1: field status: red big rune state 3, owner 1"
expect_line robot6 "robot 6: hit for 300 while the big rune is active, HP 1200"
grep -qE '^robot 6: command kill 2/1/[0-9]+ carried out, HP 0$' "$WORK/robot6.log" || fail "robot 6 was not killed"
if grep -q 'command kill' "$WORK/robot1.log"; then fail "robot 1 carried out a kill meant for robot 6"; fi

# ---- the field devices
expect_line field "rune 0: pushed state 2, owner 1"
expect_line field "rune 0: all rounds hit, reported"
expect_line field "rune 0: pushed state 3, owner 1"
expect_line field "airport 0: clock: match state 4"
expect_line field "central: clock: match state 4"
expect_line field "central: pushed island state"

# ---- the team client of robot 6
expect_line client "client: listening on 127.0.0.1:$PORT_ALL"
expect_line client "client: login accepted"
expect_line client "activate the main buff[0]"
for state in 3 4 7; do expect_line client "client: match state $state"; done
expect_line client "client: result 0x14, winner team 31"
expect_line client "client: robot 1 reports HP 1500"
expect_line client "client: robot 6 reports HP 1200"
expect_line client "client: robot 6 reports HP 0"
expect_line client "client: package 5 of 2 bytes for this client"   # the referee's kill
expect_line client "client: package 14 of 24 bytes for this client" # its HP-loss shares

# ---- the web peers
expect_line web "competition GET /api/divisions.json"
expect_line web "competition POST /api/users/login.json (left out)"
expect_line web "competition GET /api/games/schedule.json"
RESULT=$(grep -F "competition POST /api/games/4711/result.json" "$WORK/web.log")
grep -qF '"winner_team_id":31' <<<"$RESULT" || fail "the result report does not name team 31 as the winner"
grep -qF '"token":"e2e-token"' <<<"$RESULT" || fail "the result report does not carry the login's token"
for live in live1 live2; do
  for doc in game_schedule game_hp game_peri weaponfire hpchange game_result game_statistics; do
    expect_line web "$live POST /$doc.json"
  done
done

# ---- the server's log file
LOG=$(iconv -f GBK -t UTF-8 "$SERVER_DIR"/app/Logs/*_.log)
for line in "[S] - Game Started" "[S] - Game over,Red team win,All opponents have been killed" \
  "[S] - Score confirmed!" "[S] - Committed success!" "[S] - Server app exit"; do
  grep -qF -- "$line" <<<"$LOG" || fail "no '$line' in the server's log file"
done

# ---- the match database in the server's working directory
DB="$SERVER_DIR/run/databases/Kovrants.sqlite3"
[ -f "$DB" ] || fail "no database $DB"
query() { sqlite3 -batch -noheader -separator '|' "$DB" "$1"; }
expect_rows() { # description, sql, expected rows (one per line)
  local got
  got=$(query "$2")
  [ "$got" = "$3" ] || fail "$1: expected
$3
got
$got"
}
expect_rows "game" "SELECT game_id, stage, round, red_team_id, red_team_name, blue_team_id, blue_team_name FROM game" \
  "4711|Final|2|31|Red Fox|32|Owls"
expect_rows "score (winner 1: red)" "SELECT game_id, winner_team, win_reason FROM score" \
  "4711|1|All opponents have been killed"
expect_rows "HP change" "SELECT game_id, robot_number, data_hp FROM hpchange" "4711|6|300"
expect_rows "shot" "SELECT game_id, robot_number, bullet_type FROM weapon_fire" "4711|1|Normal"
expect_rows "red big rune: available, hit by robot 1, active" \
  "SELECT mainbuff_id, status, robot_id FROM mainbuff WHERE game_id = 4711 ORDER BY rowid" "0|1|0
0|2|1
0|3|1"
expect_rows "remaining HP of the robots" \
  "SELECT robot_number, hp, status FROM remainhp WHERE game_id = 4711 AND robot_number <= 10 ORDER BY robot_number" \
  "1|1500|1
2|65535|0
3|65535|0
4|65535|0
5|65535|0
6|0|1
7|65535|0
8|65535|0
9|65535|0
10|65535|0"
expect_rows "team statistics" "SELECT team_id, kill_num FROM team_data_statistics WHERE game_id = 4711 ORDER BY team_id" \
  "1|1
2|0"
[ "$(query "SELECT COUNT(*) FROM robot_info WHERE game_id = 4711 AND robot_id IN (1, 6)")" -gt 0 ] ||
  fail "no robot status rows recorded during the fight"

echo "ok: match played in ${MATCH_SECONDS} s; robots, field devices, team client," \
     "web peers and the database agree"
