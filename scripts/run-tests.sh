#!/usr/bin/env bash
# Runs every CTest test inside a private network namespace whose only device is
# loopback (with a multicast route), so no test can reach another machine.
set -euo pipefail
BUILD_DIR=${1:-build}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

inner='set -e
# Tests that build networks of their own check that they run in here.
export SKIRMIX_TEST_PRIVATE_NETNS=$(readlink /proc/self/ns/net)
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo 2>/dev/null || true
# Benchmarks first (a sanitizer tree has none), one at a time and with their
# output, so their figures show in the log; then every other test in parallel.
# Those also labelled `long` (minutes each) are left out: ctest -L long runs them.
status=0
if ctest --test-dir "$0" -N -L bench -LE long | grep -q "^Total Tests: [1-9]"; then
  set +e
  ctest --test-dir "$0" -L bench -LE long --verbose --timeout 600 | grep -v -E "^[0-9]+: (Test command|Environment|Working Directory|Test timeout)|^[0-9]+:  [A-Z_]+=|^(UpdateCTestConfiguration|Parse Config|Constructing|Checking test|Updating test|Test project|Internal ctest| Add test|Added 0 tests|Done constructing)|^test [0-9]+$"
  status=${PIPESTATUS[0]}
  set -e
fi
ctest --test-dir "$0" -LE bench --output-on-failure -j "$1" --timeout 600 || exit $?
exit "$status"'

if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- bash -c "$inner" "$BUILD_DIR" "$JOBS"
else
  exec unshare --net --map-root-user -- bash -c "$inner" "$BUILD_DIR" "$JOBS"
fi
