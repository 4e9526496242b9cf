#!/usr/bin/env bash
# Frame times and peak memory of the client in the hideout when the test server's party has
# MEMBERS members (tools/fake_server --party-members: the player leading, the others not ready),
# against a party of 2 run the same way just before it. The client starts in quick-raid mode,
# which asks for a party at once; a party of more than one starts no raid, so it stays in the
# hideout with the party card shown for the given time.
#
# Frame times are the real ones between presented frames (bench/frame_intervals.cpp, preloaded),
# uncapped: the worst of the run, which holds the frame the party arrived in, and the median of
# its second half. Peak memory is the client's peak resident set.
#
# Usage: bench/party_frame_time.sh [build] [members] [seconds]
#   defaults: build/release, 1000000, 20. The build needs the client, the test server and
#   bench/libframe_intervals.so (cmake --build BUILD --target harrowfen harrowfen_fake_server
#   frame_intervals). It starts itself under its own Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
members=${2:-1000000}
seconds=${3:-20}

if [ -z "${HARROWFEN_OWN_XVFB:-}" ]; then
  HARROWFEN_OWN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$build" "$members" "$seconds"
fi

for program in client/harrowfen tools/fake_server/harrowfen_fake_server bench/libframe_intervals.so; do
  [ -e "$build/$program" ] || { echo "no $program in $build" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$root"

# run NAME MEMBERS: one client against a server whose parties have MEMBERS members.
run() {
  local name=$1 size=$2
  "$build/tools/fake_server/harrowfen_fake_server" --port 0 --party-members "$size" \
    --record "$work/$name.record" >"$work/$name.server" 2>&1 &
  local server=$!
  pids+=("$server")
  local port=""
  for _ in $(seq 100); do
    port=$(head -n 1 "$work/$name.server")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the test server printed no port" >&2; exit 1; }
  LIBGL_ALWAYS_SOFTWARE=1 LD_PRELOAD="$build/bench/libframe_intervals.so" \
    HARROWFEN_FRAME_INTERVALS="$work/$name.frames" \
    "$build/client/harrowfen" --name Bench --server "ws://127.0.0.1:$port/ws" --quick-raid \
    >"$work/$name.log" 2>&1 &
  local client=$!
  pids+=("$client")
  sleep "$seconds"
  local peak
  peak=$(awk '$1 == "VmHWM:" { print int($2 / 1024) }' "/proc/$client/status" 2>/dev/null || true)
  [ -n "$peak" ] || { echo "$name: the client ended early" >&2; tail -n 20 "$work/$name.log" >&2; exit 1; }
  kill "$client" "$server"
  wait "$client" "$server" 2>/dev/null || true
  grep -q 'frame JoinParty' "$work/$name.record" || { echo "$name: no party was asked for" >&2; exit 1; }
  local frames worst median
  frames=$(wc -l <"$work/$name.frames")
  worst=$(sort -n "$work/$name.frames" | tail -n 1)
  median=$(tail -n $((frames / 2)) "$work/$name.frames" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  printf '%s: %d frames, worst %.1f ms, median of the second half %.1f ms, peak resident %d MiB\n' \
    "$name" "$frames" "$worst" "$median" "$peak"
}

run "party of 2" 2
run "party of $members" "$members"
