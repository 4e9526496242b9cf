#!/usr/bin/env bash
# Peak memory, frame time and exit time of the client in the hideout while the scripted test
# server floods it with ProfileUpdated messages (tools/fake_server --flood-profile SIDE: a
# SIDE x SIDE stash each, back to back, as fast as the client reads them).
#
# Each client logs in, lands in the hideout and is flooded for the given time; its resident
# memory is sampled every second (current and peak), its logged 120-frame averages show whether
# the window kept answering, and closing it (SIGTERM, which the window layer takes as closing
# the window) is timed. A second build given as BASELINE is run the same way after it; a client
# whose memory passes CAP MiB is stopped there, and the time it took to get there is printed.
#
# Usage: bench/flood_memory.sh [build] [seconds] [side] [baseline build] [cap MiB]
#   defaults: build/release, 180 s, 255, no baseline, 2048 MiB
# The test server is always the one of the first build. It starts itself under its own Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
seconds=${2:-180}
side=${3:-255}
baseline=${4:-}
cap_mib=${5:-2048}

if [ -z "${HARROWFEN_OWN_XVFB:-}" ]; then
  HARROWFEN_OWN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$build" "$seconds" \
    "$side" "$baseline" "$cap_mib"
fi

server_bin=$build/tools/fake_server/harrowfen_fake_server
work=$(mktemp -d)
server_pid=""
client_pid=""
cleanup() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill -KILL "$client_pid"
  fi
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$root"

[ -x "$server_bin" ] || { echo "no test server at $server_bin" >&2; exit 1; }
"$server_bin" --port 0 --flood-profile "$side" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(head -n 1 "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the test server printed no port" >&2; exit 1; }

kib_of() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$client_pid/status" 2>/dev/null || true; }

# flood NAME BUILD: one client flooded for $seconds (or until it passes the cap).
flood() {
  local name=$1 client=$2/client/harrowfen
  [ -x "$client" ] || { echo "no client at $client" >&2; exit 1; }
  LIBGL_ALWAYS_SOFTWARE=1 "$client" --name Flood --server "ws://127.0.0.1:$port/ws" --log-fps \
    >"$work/$name.log" 2>&1 &
  client_pid=$!
  xdotool search --sync --name '^Harrowfen$' windowfocus --sync key Return >/dev/null
  local start peak=0 rss=0 elapsed=0 capped="" report_at=30
  start=$(date +%s.%N)
  while :; do
    sleep 1
    rss=$(kib_of VmRSS)
    [ -n "$rss" ] || { echo "$name: the client ended during the flood" >&2; tail -n 20 "$work/$name.log" >&2; exit 1; }
    peak=$(kib_of VmHWM)
    elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')
    if [ "$elapsed" -ge "$report_at" ]; then
      printf '%s: %3d s, resident %d MiB, peak %d MiB\n' "$name" "$elapsed" $((rss / 1024)) $((peak / 1024))
      report_at=$((report_at + 30))
    fi
    if [ $((rss / 1024)) -gt "$cap_mib" ]; then
      capped=$elapsed
      break
    fi
    [ "$elapsed" -lt "$seconds" ] || break
  done
  local asked took status=0
  asked=$(date +%s.%N)
  kill -TERM "$client_pid"
  sleep 5 &
  local watchdog=$! ended=""
  wait -n -p ended "$client_pid" "$watchdog" || status=$?
  took=$(awk -v a="$asked" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
  if [ "$ended" != "$client_pid" ]; then
    took="more than 5 (stopped)"
    kill -KILL "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  client_pid=""
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  local frames
  frames=$(grep -o 'avg [0-9.]* ms' "$work/$name.log" | awk '{print $2}' | tail -n +3 | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "no frame-time line"; else printf "median %.1f ms, worst %.1f ms over %d lines", v[int((NR + 1) / 2)], v[NR], NR }')
  if [ -n "$capped" ]; then
    printf '%s: passed %d MiB after %d s and was stopped (peak %d MiB)\n' "$name" "$cap_mib" "$capped" $((peak / 1024))
  else
    printf '%s: peak resident memory %d MiB over %d s of flood\n' "$name" $((peak / 1024)) "$elapsed"
  fi
  printf '%s: frame time (120-frame averages) %s; closed in %s s with status %s\n' "$name" "$frames" "$took" "$status"
}

echo "flood of ${side}x${side}-item profiles, $seconds s per client"
flood build "$build"
if [ -n "$baseline" ]; then
  flood baseline "$(cd "$baseline" && pwd)"
fi
