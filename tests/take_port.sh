# Sourced by the test scripts whose programs must be told a port before they
# start (a program that binds it itself, and the programs that send to it).
#
# Every other test takes its ports from the system (port 0), which hands
# them out from the ephemeral range (net.ipv4.ip_local_port_range, from 32768
# on), so below that range a port is taken only through here. Each script
# passes a range of its own, so two scripts running at the same time never
# pick the same port either.
#
#   take_port VAR FIRST LAST
# sets VAR to a port in [FIRST, LAST] that no socket in this network
# namespace uses and that this script has not been given before.
TAKEN_PORTS=" "
take_port() {
  local var=$1 first=$2 last=$3 p tries
  for tries in $(seq 1 500); do
    p=$((first + (RANDOM * 32768 + RANDOM) % (last - first + 1)))
    case $TAKEN_PORTS in *" $p "*) continue ;; esac
    if [ -z "$(ss -Han "sport = :$p")" ]; then
      TAKEN_PORTS="$TAKEN_PORTS$p "
      printf -v "$var" '%s' "$p"
      return 0
    fi
  done
  echo "no free port in $first-$last" >&2
  return 1
}
