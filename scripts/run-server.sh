#!/usr/bin/env bash
# Starts the referee server from the build tree. Its data files (logs,
# translation, sounds) live in the staged program directory unless
# SKIRMIX_APP_DIR says otherwise.
#
# Started this way the server talks to loopback only: every address that is
# not already set in the environment is pointed at 127.0.0.1. To run on the
# field network, set the SKIRMIX_* variables yourself (see README.md) or start
# build/app/SkirmixServer directly.
set -euo pipefail
BUILD_DIR=${1:-build}
shift || true
APP_DIR=$(cd "$BUILD_DIR/app" && pwd)
export SKIRMIX_APP_DIR=${SKIRMIX_APP_DIR:-$APP_DIR}
export SKIRMIX_ROBOT_BROADCAST=${SKIRMIX_ROBOT_BROADCAST:-127.0.0.1:60000}
export SKIRMIX_ROBOT_SOURCES=${SKIRMIX_ROBOT_SOURCES:-127.0.0.0/8}
export SKIRMIX_CLIENT_MULTICAST=${SKIRMIX_CLIENT_MULTICAST:-127.0.0.1:53628}
export SKIRMIX_DEVICE_NET=${SKIRMIX_DEVICE_NET:-127.0.0}
export SKIRMIX_WEB_SERVER=${SKIRMIX_WEB_SERVER:-http://127.0.0.1:4000}
export SKIRMIX_LIVE_SERVER_1=${SKIRMIX_LIVE_SERVER_1:-http://127.0.0.1:4001}
export SKIRMIX_LIVE_SERVER_2=${SKIRMIX_LIVE_SERVER_2:-http://127.0.0.1:4002}
mkdir -p "$BUILD_DIR/run"
cd "$BUILD_DIR/run"
exec "$APP_DIR/SkirmixServer" "$@"
