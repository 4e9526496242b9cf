#!/usr/bin/env bash
# Frame time of the offline playground at 1280x720 under Xvfb with Mesa's software renderer:
# runs the client with --log-fps for a while and prints the median and the worst of the logged
# 120-frame average frame times. Usage: bench/playground_frame_time.sh [build dir] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
seconds=${2:-12}
log=$(mktemp)
# The screenshot only ends the run on schedule; nobody looks at it.
shot=$(mktemp -u).png
trap 'rm -f "$log" "$shot"' EXIT
cd "$root"
status=0
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x720x24" \
  "$build/client/harrowfen" --playground --log-fps \
  --screenshot "$shot" --screenshot-after "$seconds" >"$log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
  echo "the client ended with exit status $status; its last output:" >&2
  tail -n 20 "$log" >&2
  exit "$status"
fi
# Skip the first two seconds of start-up.
grep -o 'avg [0-9.]* ms' "$log" | awk '{print $2}' | tail -n +3 | sort -n | awk '
  { v[NR] = $1 }
  END {
    if (NR == 0) { print "no frame-time lines logged"; exit 1 }
    printf "playground frame time (120-frame averages, %d samples): median %.2f ms, worst %.2f ms (60 fps = 16.67 ms)\n",
      NR, v[int((NR + 1) / 2)], v[NR]
  }'
