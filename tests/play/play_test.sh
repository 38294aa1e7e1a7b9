#!/usr/bin/env bash
# Usage: play_test.sh CASE SOURCE_DIR BUILD_DIR PNG_CHECK
set -uo pipefail
case_name=$1 src=$2 build=$3 png_check=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/korvani-play-$case_name.XXXXXX")
helpers=()
finish() {
  for pid in ${helpers[@]+"${helpers[@]}"}; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/data/*.log; do
    [ -f "$log" ] && { echo "---- $log"; tail -n 40 "$log"; }
  done
  exit 1
}

# A port below the kernel's ephemeral range: outgoing connections (other suites running at the
# same time open thousands) never take it between this check and the service's bind.
free_port() {
  local p low
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  [ "$low" -gt 12000 ] 2>/dev/null || low=32768
  while :; do
    p=$((10000 + RANDOM % (low - 10000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}
play() {  # runs scripts/play on this build's programs, output into $work/out
  KORVANI_SKIP_BUILD=1 KORVANI_BUILD_DIR="$build" KORVANI_DATA_DIR="$work/data" \
    timeout 120 bash "$src/scripts/play" "$@" >"$work/out" 2>&1
}

case "$case_name" in
  local-screenshot)
    # A local match's picture written headless, the program ending with 0, and the protected
    # store's key inside the data folder rather than in a folder beside it.
    "$build/src/app/korvani" --headless --local 4 --screenshot "$work/board.png" \
      --data-dir "$work/me" >"$work/out" 2>&1
    rc=$?
    cat "$work/out"
    [ "$rc" = 0 ] || fail "exit status $rc"
    "$png_check" "$work/board.png" 540 960 || fail "no picture"
    [ ! -e "$work/me-keys" ] || fail "a folder me-keys was left beside the data folder"
    [ -f "$work/me/keys/store.key" ] || fail "no key inside the data folder"
    ;;
  foreign-port)
    # Something else holds the backend's port: refused, named, and nothing started.
    port_file="$work/port"
    python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
open(sys.argv[1], "w").write(str(s.getsockname()[1])); time.sleep(120)' "$port_file" &
    helpers+=($!)
    for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
    port=$(cat "$port_file")
    KORVANI_API_PORT=$port KORVANI_RELAY_PORT=$(free_port) play --headless --frames 5
    rc=$?
    cat "$work/out"
    [ "$rc" != 0 ] || fail "the script went on with a foreign program on port $port"
    grep -q "port $port on 127.0.0.1 is in use by python3" "$work/out" || fail "not reported"
    [ ! -e "$work/data/api.log" ] || fail "a backend was started anyway"
    ;;
  stops-own-services)
    # Another program called "korvani" runs on the machine (another player's game, say): the
    # script still stops the services it started as soon as its own window closes.
    cp "$(command -v sleep)" "$work/korvani"
    "$work/korvani" 300 &
    helpers+=($!)
    api_port=$(free_port)
    relay_port=$(free_port)
    KORVANI_API_PORT=$api_port KORVANI_RELAY_PORT=$relay_port play --headless --frames 30
    rc=$?
    cat "$work/out"
    [ "$rc" = 0 ] || fail "exit status $rc"
    grep -q "play: backend log: $work/data/api.log" "$work/out" || fail "no backend log path"
    grep -q "play: relay log:   $work/data/relay.log" "$work/out" || fail "no relay log path"
    for port in "$api_port" "$relay_port"; do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && fail "port $port still served"
    done
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
