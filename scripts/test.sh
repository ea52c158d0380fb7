#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Needs no display: tests use SDL's dummy video driver, and an Xvfb server is started for any
# test that wants a real X display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVS3_SANITIZE=ON >/dev/null
cmake --build build-asan

xvfb_pid=""
keyring_home=""
pg_dir=""
pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
# The cluster belongs to the postgres system user when we are root (initdb refuses root).
as_pg() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$keyring_home" ] && rm -rf "$keyring_home" || true
    if [ -n "$pg_dir" ]; then
        as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
        rm -rf "$pg_dir"
    fi
}
trap cleanup EXIT
if command -v Xvfb >/dev/null 2>&1; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export VS3_TEST_DISPLAY="$display"
fi

# A throw-away PostgreSQL server for the storage tests: initdb into a temporary folder, listening
# only on a Unix socket in that folder (no TCP port), stopped and removed at the end. Each test
# makes a database of its own on it. Without it the PostgreSQL tests would be skipped, so a
# server that does not start stops the test command here.
if [ -z "$pg_bin" ]; then
    echo "test.sh: no PostgreSQL server binaries in /usr/lib/postgresql (package postgresql)" >&2
    exit 1
fi
pg_dir="$(mktemp -d /tmp/vs3-test-pg.XXXXXX)"
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$pg_dir"; fi
as_pg "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -A trust -E UTF8 --no-sync >/dev/null
as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$pg_dir' -c fsync=off \
        -c max_connections=300" start >/dev/null
export VS3_TEST_POSTGRES="host=$pg_dir user=postgres dbname=postgres"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_AUDIODRIVER=dummy
# Keyring tests talk to a real gnome-keyring on a private D-Bus session bus, with a throw-away
# login keyring (empty password); without one they skip.
if command -v dbus-run-session >/dev/null 2>&1 && command -v gnome-keyring-daemon >/dev/null 2>&1
then
    keyring_home="$(mktemp -d)"
    mkdir -p "$keyring_home/data" "$keyring_home/run"
    chmod 700 "$keyring_home/run"
    export VS3_KEYRING_HOME="$keyring_home"
    dbus-run-session -- bash -c 'echo | XDG_DATA_HOME="$VS3_KEYRING_HOME/data" \
        XDG_RUNTIME_DIR="$VS3_KEYRING_HOME/run" gnome-keyring-daemon --unlock \
        --components=secrets >/dev/null && exec ctest "$@"' keyring \
        --test-dir build-asan --output-on-failure -j"$(nproc)" "$@"
else
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" "$@"
fi
