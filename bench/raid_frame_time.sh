#!/usr/bin/env bash
# Rendered frame time and peak memory of a raid with many zombies, against the offline
# playground measured in the same sitting. The machine's speed drifts, so the two are run
# interleaved (playground, raid, playground, raid, ...) and compared by the ratio of their
# medians, never by absolute times across sittings.
#
# With the scripted test server (tools/fake_server) built in the same build directory, it is
# started on a free loopback port (--port 0, it prints the port it took) with --zombies N and
# the client joins its raid with --quick-raid. Without it, bench_raid_render stands in: the
# same client with a raid and 200 walking zombies put in place without a server.
#
# Usage: bench/raid_frame_time.sh [build dir] [seconds per run] [rounds] [zombies]
# Set FAKE_SERVER to use another server binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
seconds=${2:-12}
rounds=${3:-3}
zombies=${4:-200}
server_bin=${FAKE_SERVER:-$build/tools/fake_server/harrowfen_fake_server}
client=$build/client/harrowfen

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$root"

[ -x "$client" ] || { echo "no client at $client" >&2; exit 1; }
raid_command=()
if [ -x "$server_bin" ]; then
  "$server_bin" --port 0 --zombies "$zombies" --harmless --raid-seconds 3600 >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(grep -o '[0-9]\+' "$work/server.out" | head -n 1 || true)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || { echo "the test server ended:" >&2; cat "$work/server.err" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the test server printed no port" >&2; exit 1; }
  raid_command=("$client" --quick-raid --name Bench --server "ws://127.0.0.1:$port/ws")
else
  echo "no test server at $server_bin: the raid is bench_raid_render's, 200 zombies, no server" >&2
  zombies=200
  raid_command=("$build/bench/bench_raid_render")
fi

# One run of the client: the median of its logged 120-frame averages (the first two seconds
# skipped) on stdout, its peak resident memory in KiB in $work/$name.rss.
run_client() {
  local name=$1
  shift
  local status=0
  local program=$1
  shift
  local timing=(--log-fps --screenshot "$work/$name.png" --screenshot-after "$seconds")
  if [ "$(basename "$program")" = bench_raid_render ]; then
    timing=("$seconds" "$work/$name.png")
  fi
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x720x24" \
    /usr/bin/time -f '%M' -o "$work/$name.rss" \
    "$program" "${timing[@]}" "$@" >"$work/$name.log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    echo "$name: the client ended with exit status $status; its last output:" >&2
    tail -n 20 "$work/$name.log" >&2
    exit "$status"
  fi
  grep -o 'avg [0-9.]* ms' "$work/$name.log" | awk '{print $2}' | tail -n +3 | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print v[int((NR + 1) / 2)] }'
}

playground=()
raid=()
peak=0
for round in $(seq "$rounds"); do
  p=$(run_client "playground-$round" "$client" --playground)
  r=$(run_client "raid-$round" "${raid_command[@]}")
  rss=$(tail -n 1 "$work/raid-$round.rss")
  [ "$rss" -gt "$peak" ] && peak=$rss
  printf 'round %d: playground %s ms, raid with %d zombies %s ms, raid peak memory %d MiB\n' \
    "$round" "$p" "$zombies" "$r" $((rss / 1024))
  playground+=("$p")
  raid+=("$r")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mp=$(median "${playground[@]}")
mr=$(median "${raid[@]}")
awk -v p="$mp" -v r="$mr" -v m="$peak" -v z="$zombies" 'BEGIN {
  printf "medians: playground %.2f ms, raid with %d zombies %.2f ms, ratio raid/playground %.2f (aim <= 1.00)\n", p, z, r, r / p
  printf "peak memory of the client in the raid: %.0f MiB (aim <= 200 MB = %.0f MiB)\n", m / 1024, 200e6 / 1048576
}'
