#!/usr/bin/env bash
# Runs every CTest test inside a private network namespace whose only device is
# loopback (with a multicast route), so no test can reach another machine.
set -euo pipefail
BUILD_DIR=${1:-build}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

inner='set -e
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo 2>/dev/null || true
exec ctest --test-dir "$0" --output-on-failure -j "$1" --timeout 600'

if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- bash -c "$inner" "$BUILD_DIR" "$JOBS"
else
  exec unshare --net --map-root-user -- bash -c "$inner" "$BUILD_DIR" "$JOBS"
fi
