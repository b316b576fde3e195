#!/usr/bin/env bash
# The benchmark: the real TesselServer (and TesselClient) under Xvfb, in a
# fresh network namespace, against the load generator's fake clients.
#
#   bench/run.sh            an add, a round and the idle cost for N = 10, 30, 100 and 1023
#   bench/run.sh table 10   the same for the given N only
#   bench/run.sh join       voters joining with one item listed, the window probed meanwhile,
#                           N = 10, 30, 100 and 1023 (a minute or two; on a build whose
#                           broadcasts pause once per voter 30 take 4 minutes, 100 take 42)
#   bench/run.sh capacity   a round with 1023 clients, then a 1024th is turned away
#   bench/run.sh report     RESULTS.md again from bench/figures.tsv and bench/NOTES.md
#
# TESSEL_BENCH_TAG names the build measured (default "after"; "before" for a
# build whose broadcasts pause once per voter). Every figure goes into
# bench/figures.tsv with the tag, N, the load average over the run, the commit
# and the date, in place of the same tag's earlier figures for that N; then
# bench/RESULTS.md is written from it. Runs as any user (tests/netns-run).
# Builds into build-bench/. Needs python3-xlib (scripts/install-deps.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
mode=${1:-table}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 30 100 1023)
tag=${TESSEL_BENCH_TAG:-after}
case "$tag" in
  before | after) ;;
  *) echo "bench: TESSEL_BENCH_TAG is before or after" >&2 && exit 1 ;;
esac
figures="$root/bench/figures.tsv"
py=/usr/bin/python3

if [ -z "${TESSEL_BENCH_INSIDE:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j4 --target TesselServer TesselClient tessel_loadgen >/dev/null
  "$py" -c 'import Xlib.ext.xtest' || { echo "bench: python3-xlib is missing (scripts/install-deps.sh)" >&2; exit 1; }
  exec env TESSEL_BENCH_INSIDE=1 "$root/tests/netns-run" bash "${BASH_SOURCE[0]}" "$mode" "${sizes[@]}"
fi

server_bin="$build/server/TesselServer"
client_bin="$build/client/TesselClient"
loadgen="$build/bench/tessel_loadgen"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and tells it on fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
# The single-instance locks live here.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() {
  echo "bench: $*" >&2
  import -window root "$build/bench-failure.png" 2>/dev/null &&
    echo "bench: the screen at that moment: $build/bench-failure.png" >&2
  exit 1
}

wait_listening() {
  for _ in $(seq 100); do
    ss -Hltn 'sport = :8888' | grep -q . && return 0
    sleep 0.1
  done
  fail "the server does not listen"
}

# Starts TesselServer; sets server_pid and server_win.
start_server() {
  "$server_bin" >"$work/server.log" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  wait_listening
  server_win=$(timeout 30 xdotool search --sync --pid "$server_pid" --name '小型网络Tessel服务端软件' | head -n 1)
  [ -n "$server_win" ] || fail "no server window"
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}

# The window-relative pixel position of a control's centre, from its
# position in dialog units and the window's size in dialog units.
# centre <window> <dialog cx> <dialog cy> <x> <y> <cx> <cy>
centre() {
  local geometry width height
  geometry=$(xdotool getwindowgeometry --shell "$1")
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  echo "$(( width * (2 * $4 + $6) / (2 * $2) )) $(( height * (2 * $5 + $7) / (2 * $3) ))"
}

load1() { cut -d ' ' -f 1 /proc/loadavg; }

# Runs the load generator; its "name value" lines become r[name]. The load
# average is read before and after.
declare -A r
run_loadgen() {
  r=()
  load_before=$(load1)
  "$loadgen" "$@" >"$work/loadgen.out" || { cat "$work/loadgen.out" >&2; fail "load generator failed"; }
  load_after=$(load1)
  while read -r name value; do r[$name]=$value; done <"$work/loadgen.out"
}

# Keeps the last run's figures: record <mode> <N>
record() {
  "$py" "$root/bench/report.py" record "$figures" "$tag" "$1" "$2" "$load_before–$load_after" \
    "$(git -C "$root" rev-parse --short HEAD)" "$(date -u '+%Y-%m-%d %H:%M')" "$(nproc)" <"$work/loadgen.out"
}

# The organiser's actions, as commands for the load generator: the add and
# the probe are bench/window_probe.py, the rest xdotool. wait: seconds any
# one answer may take.
organiser_commands() {
  local start wait=$((60 + $1))
  start=$(centre "$server_win" 319 203 263 172 51 15)
  local probe="exec $py $root/bench/window_probe.py"
  add_item="$probe add --window $server_win --name a --deadline $wait"
  probe_silence="$probe silence --window $server_win --deadline $wait --max-seconds $((600 + $1 * $1))"
  press_start="xdotool mousemove --window $server_win $start click 1"
  close_results="xdotool search --sync --onlyvisible --name '^结果如下:\$' windowfocus --sync; xdotool key Return"
}

machine() {
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
    "$(free -g | awk '/^Mem:/ {print $2}') GiB memory, Linux $(uname -r)"
  echo "- Build: RelWithDebInfo (gcc), the real TesselServer and TesselClient under Xvfb, loopback in a fresh network namespace"
}

run_table() {
  for n in "${sizes[@]}"; do
    echo "bench: N = $n" >&2
    start_server
    organiser_commands "$n"
    run_loadgen --clients "$n" --server-pid "$server_pid" --item a --add-item "$add_item" \
      --start "$press_start" --close-results "$close_results"
    kill -0 "$server_pid" 2>/dev/null || fail "the server ended during the run"
    record table "$n"
    printf 'bench: N = %s: add %.1f ms, round start %.1f ms, round end %.1f ms, load %s–%s\n' "$n" \
      "${r[add_answer_ms]}" "${r[round_start_ms]}" "${r[round_end_ms]}" "$load_before" "$load_after" >&2
    stop_server
  done

  # The client's idle cost: connected, receiving keep-alives, nothing to show.
  echo "bench: client idle" >&2
  start_server
  "$client_bin" >"$work/client.log" 2>&1 &
  local client_pid=$!
  pids+=("$client_pid")
  local client_win
  client_win=$(timeout 30 xdotool search --sync --onlyvisible --name '小型网络Tessel客户端' | head -n 1)
  xdotool windowfocus --sync "$client_win"
  # shellcheck disable=SC2046
  xdotool mousemove --window "$client_win" $(centre "$client_win" 341 199 58 7 20 12) click 1
  xdotool type 127.0.0.1
  # shellcheck disable=SC2046
  xdotool mousemove --window "$client_win" $(centre "$client_win" 341 199 241 6 44 13) click 1
  timeout 30 xdotool search --sync --onlyvisible --name '^提示$' windowfocus --sync
  xdotool key Return
  [ "$(ss -Htn state established '( dport = :8888 )' | wc -l)" -eq 1 ] || fail "the client did not connect"
  sleep 2
  run_loadgen --sample-pid "$client_pid" --idle-seconds 10
  record client 1
  kill "$client_pid"
  wait "$client_pid" 2>/dev/null || true
  stop_server
}

run_capacity() {
  local out="$root/bench/capacity.md"
  echo "bench: capacity, 1023 clients and one more" >&2
  start_server
  organiser_commands 1023
  run_loadgen --clients 1023 --server-pid "$server_pid" --item a --add-item "$add_item" \
    --start "$press_start" --close-results "$close_results" --capacity 1
  kill -0 "$server_pid" 2>/dev/null || fail "the server ended during the run"
  {
    echo "## Capacity"
    echo
    echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') on commit $(git -C "$root" rev-parse --short HEAD), load $load_before–$load_after."
    echo
    echo "1023 clients connected (keep-alive passes reached all of them: ${r[keepalive_passes]%.*} complete passes in 10 s," \
      "worst ${r[keepalive_max_ms]} ms), one item, a whole round with every ballot counted; then a 1024th connection" \
      "was closed by the server at once, unlisted, and the server kept running with the 1023."
  } >"$out"
  stop_server
}

run_join() {
  for n in "${sizes[@]}"; do
    echo "bench: join, N = $n" >&2
    start_server
    organiser_commands "$n"
    run_loadgen --join "$n" --server-pid "$server_pid" --add-item "$add_item" --probe "$probe_silence"
    kill -0 "$server_pid" 2>/dev/null || fail "the server ended during the run"
    record join "$n"
    printf 'bench: join, N = %s: %.1f ms, longest silence %.1f ms, load %s–%s\n' "$n" \
      "${r[join_ms]}" "${r[silence_max_ms]}" "$load_before" "$load_after" >&2
    stop_server
  done
}

case "$mode" in
  table) run_table ;;
  join) run_join ;;
  capacity) run_capacity ;;
  report) ;;
  *) fail "unknown mode $mode" ;;
esac

{
  echo "# Benchmark results"
  echo
  echo "Produced by bench/run.sh from bench/figures.tsv (bench/report.py)."
  echo
  machine
  echo
  "$py" "$root/bench/report.py" render "$figures"
  for section in "$root/bench/capacity.md" "$root/bench/NOTES.md"; do
    cat "$section"
    echo
  done
} >"$root/bench/RESULTS.md.new"
mv "$root/bench/RESULTS.md.new" "$root/bench/RESULTS.md"
cat "$root/bench/RESULTS.md"
