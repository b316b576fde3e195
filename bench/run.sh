#!/usr/bin/env bash
# The benchmark: the real TesselServer (and TesselClient) under Xvfb, in a
# fresh network namespace, against the load generator's fake clients.
#
#   bench/run.sh            the table for N = 10, 100 and 1023 (about 25 minutes)
#   bench/run.sh capacity   a round with 1023 clients, then a 1024th is turned away (about 25 minutes)
#   bench/run.sh table 10   the table for the given N only
#   bench/run.sh join       voters joining with one item listed, N = 10 and 100 (about 45 minutes)
#   bench/run.sh report     RESULTS.md again from the sections run so far and bench/NOTES.md
#
# Prints the table and writes bench/RESULTS.md (machine, date, every section run so far).
# Runs as any user (tests/netns-run). Builds into build-bench/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
mode=${1:-table}
shift || true
sizes=("$@")
if [ ${#sizes[@]} -eq 0 ]; then
  if [ "$mode" = join ]; then sizes=(10 100); else sizes=(10 100 1023); fi
fi

if [ -z "${TESSEL_BENCH_INSIDE:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j2 --target TesselServer TesselClient tessel_loadgen >/dev/null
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

# Runs the load generator; its "name value" lines become r[name].
declare -A r
run_loadgen() {
  r=()
  "$loadgen" "$@" >"$work/loadgen.out" || { cat "$work/loadgen.out" >&2; fail "load generator failed"; }
  while read -r name value; do r[$name]=$value; done <"$work/loadgen.out"
}

# The organiser's actions, as xdotool commands for the load generator.
organiser_commands() {
  local start
  start=$(centre "$server_win" 319 203 263 172 51 15)
  add_item="xdotool windowfocus --sync $server_win key Return; sleep 0.5; xdotool type A; sleep 0.2; xdotool key Return"
  # The focus is set before the press, so that the press is one pointer click.
  close_add="xdotool key Escape; sleep 0.5; xdotool windowfocus --sync $server_win"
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
  local out="$build/bench-table.md"
  {
    echo "## Round timing and idle cost"
    echo
    echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') on commit $(git -C "$root" rev-parse --short HEAD)."
    echo
    echo "Round start: press of \"开始投票\" to the last client's MSG_VOTE_START; floor N × 500 ms + 200 ms."
    echo "Round end: the last ballot to the last client's results payload; floor 200 ms (timer 1, at most) + N × 200 ms,"
    echo "so a negative overhead means timer 1 happened to tick early. Results broadcast: the first results header to"
    echo "the last payload, against N × 200 ms. Keep-alive pass: first to last arrival of one pass at the clients"
    echo "(median and worst of the passes seen in 10 s). Idle: the server with N clients connected, over 10 s."
    echo
    echo "| N | round start ms (floor) | overhead | round end ms (floor) | overhead | results broadcast ms (floor) | keep-alive pass ms median / max | server RSS MiB | server idle CPU |"
    echo "|---|---|---|---|---|---|---|---|---|"
  } >"$out"
  for n in "${sizes[@]}"; do
    echo "bench: N = $n" >&2
    start_server
    organiser_commands
    run_loadgen --clients "$n" --server-pid "$server_pid" --add-item "$add_item" --close-add "$close_add" \
      --start "$press_start" --close-results "$close_results"
    kill -0 "$server_pid" 2>/dev/null || fail "the server ended during the run"
    printf '| %s | %.1f (%.0f) | %+.3f %% | %.1f (%.0f) | %+.3f %% | %.1f (%.0f) | %.2f / %.2f | %.1f | %.2f %% |\n' \
      "$n" "${r[round_start_ms]}" "${r[round_start_floor_ms]}" "${r[round_start_overhead_percent]}" \
      "${r[round_end_ms]}" "${r[round_end_floor_ms]}" "${r[round_end_overhead_percent]}" \
      "${r[results_broadcast_ms]}" "${r[results_broadcast_floor_ms]}" \
      "${r[keepalive_median_ms]}" "${r[keepalive_max_ms]}" "${r[rss_mib]}" "${r[idle_cpu_percent]}" >>"$out"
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
  {
    echo
    printf 'Client idle, connected to the server (keep-alives every second), over 10 s: CPU %.2f %% of one core, RSS %.1f MiB.\n' \
      "${r[idle_cpu_percent]}" "${r[rss_mib]}"
  } >>"$out"
  kill "$client_pid"
  wait "$client_pid" 2>/dev/null || true
  stop_server
}

run_capacity() {
  local out="$build/bench-capacity.md"
  echo "bench: capacity, 1023 clients and one more" >&2
  start_server
  organiser_commands
  run_loadgen --clients 1023 --server-pid "$server_pid" --add-item "$add_item" --close-add "$close_add" \
    --start "$press_start" --close-results "$close_results" --capacity 1
  kill -0 "$server_pid" 2>/dev/null || fail "the server ended during the run"
  {
    echo "## Capacity"
    echo
    echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') on commit $(git -C "$root" rev-parse --short HEAD)."
    echo
    echo "1023 clients connected (keep-alive passes reached all of them: ${r[keepalive_passes]%.*} complete passes in 10 s," \
      "worst ${r[keepalive_max_ms]} ms), one item, a whole round with every ballot counted; then a 1024th connection" \
      "was closed by the server at once, unlisted, and the server kept running with the 1023."
  } >"$out"
  stop_server
}

run_join() {
  local out="$build/bench-join.md"
  {
    echo "## Joining with items listed"
    echo
    echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') on commit $(git -C "$root" rev-parse --short HEAD)."
    echo
    echo "One item listed, then N voters connect together: from the first connect to the last voter's list."
    echo "Each join sends the list to every voter listed so far with a 500 ms pause apiece, so the floor is"
    echo "N (N + 1) / 2 × 500 ms. While the list is still empty a join sends each voter 4 bytes, with no pause."
    echo
    echo "| N | join ms (floor) | overhead |"
    echo "|---|---|---|"
  } >"$out"
  for n in "${sizes[@]}"; do
    echo "bench: join, N = $n" >&2
    start_server
    organiser_commands
    run_loadgen --join "$n" --server-pid "$server_pid" --add-item "$add_item" --close-add "$close_add"
    printf '| %s | %.1f (%.0f) | %+.3f %% |\n' "$n" "${r[join_ms]}" "${r[join_floor_ms]}" \
      "$(awk -v m="${r[join_ms]}" -v f="${r[join_floor_ms]}" 'BEGIN { printf "%.3f", 100 * (m - f) / f }')" >>"$out"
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
  echo "Produced by bench/run.sh."
  echo
  machine
  for section in "$build/bench-table.md" "$build/bench-join.md" "$build/bench-capacity.md" "$root/bench/NOTES.md"; do
    if [ -f "$section" ]; then
      echo
      cat "$section"
    fi
  done
} >"$root/bench/RESULTS.md"
cat "$root/bench/RESULTS.md"
