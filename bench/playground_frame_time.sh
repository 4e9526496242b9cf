#!/usr/bin/env bash
# Frame time of the offline playground under Xvfb with Mesa's software renderer, at a chosen
# window size: runs the client with --log-fps, resizes its window, and prints the median and
# the worst of the logged 120-frame average frame times once 120 frames have been drawn at
# that size.
#
# Given a second build, the two are run interleaved (A B A B ...) and the ratio of their
# medians is printed: this machine's speed drifts several-fold within an hour, so only a
# comparison made in one sitting says anything about a change. Every run also prints the CPU
# time a frame costs across all the client's threads (the rasteriser's work, which drifts far
# less than wall time), the load average, and how many cores other processes (and the host)
# kept busy meanwhile; it warns when that is more than half the cores, because the rasteriser's
# threads then compete with everything else and the figures say little about the renderer. The
# load average alone cannot tell: it counts the benchmark's own dozen rasteriser threads.
#
# Usage: bench/playground_frame_time.sh [-s WIDTHxHEIGHT] [-t SECONDS] [-r ROUNDS] [-m]
#                                       [BUILD [BASELINE_BUILD]]
#   -s  window size (default 1280x720)
#   -m  keep the view turning (the mouse moves all through the run), so nothing drawn can be
#       kept from one frame to the next; without it the player stands still
#   -t  seconds per run (default 12, at least 8)
#   -r  rounds when comparing two builds (default 3)
#   BUILD defaults to build/test; with BASELINE_BUILD the ratio BUILD / BASELINE is printed.
# Set KEEP_SHOT=FILE.png to keep the last run's closing screenshot, e.g. to compare pictures
# with build/test/bench/image_difference.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=1280x720
seconds=12
rounds=3
turning=0
while getopts "s:t:r:m" option; do
  case $option in
    m) turning=1 ;;
    s) size=$OPTARG ;;
    t) seconds=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) sed -n '/^# Usage/,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "size must be WIDTHxHEIGHT, not $size" >&2; exit 2; }
width=${BASH_REMATCH[1]}
height=${BASH_REMATCH[2]}
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 8 ] || { echo "seconds must be a whole number >= 8" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "rounds must be a whole number >= 1" >&2; exit 2; }
builds=("${1:-$root/build/test}")
[ $# -ge 2 ] && builds+=("$2")
for b in "${builds[@]}"; do
  [ -x "$b/client/harrowfen" ] || { echo "no client at $b/client/harrowfen" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "xdotool is needed to resize the window" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed to tell the benchmark's own load from other processes'" >&2; exit 1; }

cores=$(nproc)
work=$(mktemp -d)
trap '[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT"; rm -rf "$work"' EXIT
cd "$root"

load() { cut -d ' ' -f 1 /proc/loadavg; }

# One run inside its own X screen: sizes the window, then waits for the client's timed
# screenshot to end it. Leaves in $work how many lines were logged before the resize and the
# client's CPU time at two logged lines inside the run.
run_once() {
  local client=$1 log=$2
  "$client" --playground --log-fps --screenshot "$work/shot.png" \
    --screenshot-after "$seconds" >"$log" 2>&1 &
  local pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) || true
  if [ -z "$window" ]; then
    kill "$pid" 2>/dev/null || true
    echo "the client showed no window" >>"$log"
    return 1
  fi
  xdotool windowsize --sync "$window" "$width" "$height" 2>/dev/null ||
    xdotool windowsize "$window" "$width" "$height"
  if [ "$turning" = 1 ]; then
    # A click captures the mouse; then it keeps turning the view, a little each 10 ms.
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool mousemove --window "$window" $((width / 2)) $((height / 2)) click 1
    (while kill -0 "$pid" 2>/dev/null; do
      xdotool mousemove_relative -- 3 0 2>/dev/null || true
      sleep 0.01
    done) &
  fi
  # Samples count from 120 frames after the first one logged at the new size.
  local lines
  lines=$(grep -c 'frame_count' "$log" || true)
  echo "$lines" >"$work/lines_at_resize"
  # The client's CPU time (all its threads) between two logged lines well inside the run: the
  # work a frame costs, which other processes' load hardly changes.
  cpu_mark() {
    local want=$1
    while [ "$(grep -c 'frame_count' "$log" || true)" -lt "$want" ]; do
      kill -0 "$pid" 2>/dev/null || return 1
      sleep 0.01
    done
    local ticks
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat") || return 1
    echo "$ticks $(grep -o 'frame_count [0-9]*' "$log" | tail -n 1 | cut -d ' ' -f 2)"
  }
  local first last
  first=$(cpu_mark $((lines + 3))) && last=$(cpu_mark $((lines + seconds - 4))) &&
    echo "$first $last" >"$work/cpu" || rm -f "$work/cpu"
  wait "$pid"
}

# Jiffies the whole machine spent busy so far.
busy_jiffies() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9 }' /proc/stat; }
hz=$(getconf CLK_TCK)

# Runs one build once; reports its median and worst, its CPU a frame, the load average before
# and after, and how many cores other processes kept busy meanwhile, and prints "median cpu". The load average counts the benchmark's own
# threads (a dozen or more rasteriser threads), so "busy" is judged from the others' share.
measure() {
  local build=$1 name=$2
  local log=$work/$name.log
  local before after busy_before busy_after status=0
  before=$(load)
  busy_before=$(busy_jiffies)
  LIBGL_ALWAYS_SOFTWARE=1 /usr/bin/time -f '%e %U %S' -o "$work/time" \
    xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
    bash -c "$(declare -f run_once); work='$work' seconds='$seconds' hz='$hz' turning='$turning' width='$width' height='$height' run_once '$build/client/harrowfen' '$log'" \
    || status=$?
  busy_after=$(busy_jiffies)
  after=$(load)
  if [ "$status" != 0 ]; then
    echo "$name: the client ended with exit status $status; its last output:" >&2
    tail -n 20 "$log" >&2
    exit "$status"
  fi
  local others
  others=$(awk -v b0="$busy_before" -v b1="$busy_after" -v hz="$hz" '
    NR == 1 { o = ((b1 - b0) / hz - $2 - $3) / $1; printf "%.1f", o < 0 ? 0 : o }' "$work/time")
  local skip
  skip=$(cat "$work/lines_at_resize" 2>/dev/null || echo 0)
  local figures
  figures=$(grep -o 'avg [0-9.]* ms)  frame_count [0-9]*' "$log" | awk -v skip="$skip" '
    { line++; ms[line] = $2; frames[line] = $5 }
    END { first = frames[skip + 1] + 120; for (i = skip + 1; i <= line; i++) if (frames[i] >= first) print ms[i] }' |
    sort -n | awk '{ v[NR] = $1 } END { if (NR > 0) printf "%s %s %d\n", v[int((NR + 1) / 2)], v[NR], NR }')
  [ -n "$figures" ] || { echo "$name: too few frames logged at ${size}; try more seconds (-t)" >&2; exit 1; }
  local busy=""
  if awk -v o="$others" -v c="$cores" 'BEGIN { exit !(o > c / 2) }'; then
    busy="  WARNING: the machine is busy (other processes used more than half of $cores cores); these figures say little"
  fi
  read -r median worst samples <<<"$figures"
  local cpu="?"
  if [ -f "$work/cpu" ]; then
    cpu=$(awk -v hz="$hz" '{ if ($4 > $2) printf "%.1f", ($3 - $1) / hz * 1000 / ($4 - $2); else print "?" }' "$work/cpu")
  fi
  printf '%s at %s: median %.2f ms, worst %.2f ms (%d samples), CPU %s ms a frame, load average %s -> %s, other processes %s of %d cores%s\n' \
    "$name" "$size" "$median" "$worst" "$samples" "$cpu" "$before" "$after" "$others" "$cores" "$busy" >&2
  echo "$median $cpu"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

if [ ${#builds[@]} -eq 1 ]; then
  read -r m cpu <<<"$(measure "${builds[0]}" playground)"
  printf 'playground frame time at %s: median %.2f ms (60 fps = 16.67 ms), CPU %s ms a frame\n' "$size" "$m" "$cpu"
  exit 0
fi

a=()
b=()
a_cpu=()
b_cpu=()
for round in $(seq "$rounds"); do
  read -r m cpu <<<"$(measure "${builds[0]}" "round $round, build")"
  a+=("$m")
  a_cpu+=("$cpu")
  read -r m cpu <<<"$(measure "${builds[1]}" "round $round, baseline")"
  b+=("$m")
  b_cpu+=("$cpu")
done
ma=$(median "${a[@]}")
mb=$(median "${b[@]}")
ca=$(median "${a_cpu[@]}")
cb=$(median "${b_cpu[@]}")
awk -v a="$ma" -v b="$mb" -v ca="$ca" -v cb="$cb" -v s="$size" -v r="$rounds" 'BEGIN {
  printf "medians at %s over %d interleaved rounds: build %.2f ms, baseline %.2f ms, ratio build/baseline %.3f\n", s, r, a, b, a / b
  if (ca + 0 > 0 && cb + 0 > 0)
    printf "CPU a frame (all threads): build %.1f ms, baseline %.1f ms, ratio %.3f\n", ca, cb, ca / cb
}'
