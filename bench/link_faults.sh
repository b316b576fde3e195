#!/usr/bin/env bash
# Measures which socket limits keep a voter on a poor link and still notice a
# machine that has gone: pairs of machines on the test LAN (tests/lan/lan.sh),
# a server sending a keep-alive every second and a voter, with the voter's
# link stalled, lossy and delayed on the wire. Not part of the test command.
#
#   bench/link_faults.sh stalls <reps>   stall 10/15/20/25 s and a pulled cable,
#                                        no loss and 10% loss with 80+-60 ms, old and
#                                        new limits, a ballot sent into the stall or after it
#   bench/link_faults.sh loss <reps> <seconds>
#                                        10% loss each way with 80+-60 ms, no stall
#
# Prints one line per run: limits loss stall ballot-when server-outcome client-outcome.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${TESSEL_BENCH_INSIDE:-}" ]; then
  exec env TESSEL_BENCH_INSIDE=1 "$root/tests/netns-run" bash "${BASH_SOURCE[0]}" "$@"
fi
source "$root/tests/lan/lan.sh"
mode=$1 reps=$2 span=${3:-120}
out=$(mktemp -d)
trap 'lan_cleanup' EXIT
py=(python3 "$root/bench/link_faults.py")

# limits: server user timeout, nodelay, retransmission ceiling; client user
# timeout, probes' idle, interval, count, nodelay, ceiling. old: before; new:
# now; new-6.1: now on a kernel without TCP_RTO_MAX_MS (before 6.15).
declare -A SERVER_LIMITS=([old]="10000 0 0" [new]="40000 1 5000" [new-6.1]="40000 1 0")
declare -A CLIENT_LIMITS=([old]="25000 10 5 3 0 0" [new]="40000 10 2 15 1 5000" [new-6.1]="40000 10 2 15 1 0")
LIMITS=(${TESSEL_LIMITS:-old new-6.1 new})
STALLS=(${TESSEL_STALLS:-10 15 20 25 pulled})

runs=()
if [ "$mode" = stalls ]; then
  for r in $(seq "$reps"); do
    for limits in "${LIMITS[@]}"; do
      for loss in 0 10; do
        for stall in "${STALLS[@]}"; do
          for when in during after; do runs+=("$limits $loss $stall $when"); done
        done
      done
    done
  done
else
  for r in $(seq "$reps"); do
    for limits in "${LIMITS[@]}"; do runs+=("$limits 10 none after"); done
  done
fi

[ ${#runs[@]} -le 120 ] || { echo "at most 120 runs at once" >&2; exit 1; }
lan_init
i=0
for run in "${runs[@]}"; do
  i=$((i + 1))
  lan_machine "s$i" "$LAN_PREFIX.$i"
  lan_machine "c$i" "$LAN_PREFIX.$((128 + i))"
  read -r _ loss _ _ <<<"$run"
  lan_faults "c$i"
  if [ "$loss" != 0 ]; then lan_delay "c$i" 80+60; fi
done
echo "machines ready" >&2

one() {
  set +e  # a run that fails still ends its programs
  local i=$1 limits=$2 loss=$3 stall=$4 when=$5
  local saddr dir=$out/$i
  mkdir -p "$dir"
  saddr=$LAN_PREFIX.$i
  [ "$loss" = 0 ] || lan_loss "c$i" "$loss"
  nsenter --target "${LAN_PID[s$i]}" --net -- "${py[@]}" server "$saddr" ${SERVER_LIMITS[$limits]} "$dir/server" &
  local spid=$!
  local t
  for t in $(seq 300); do grep -q listening "$dir/server" 2>/dev/null && break; sleep 0.1; done
  nsenter --target "${LAN_PID[c$i]}" --net -- "${py[@]}" client "$saddr" ${CLIENT_LIMITS[$limits]} "$dir/ballot" "$dir/client" &
  local cpid=$!
  for t in $(seq 300); do grep -q connected "$dir/client" 2>/dev/null && break; sleep 0.1; done
  sleep "$((2 + RANDOM % 3)).$((RANDOM % 10))"
  local start end
  if [ "$stall" = none ]; then
    start=$(date +%s.%N)
    sleep "$span"
    touch "$dir/ballot"
    sleep 3
  else
    lan_stall "c$i"
    start=$(date +%s.%N)
    [ "$when" = during ] && { sleep 1; touch "$dir/ballot"; }
    if [ "$stall" = pulled ]; then
      sleep 60
    else
      sleep "$(echo "$start + $stall - $(date +%s.%N)" | bc)"
      if [ "$loss" = 0 ]; then lan_unstall "c$i"; else lan_loss "c$i" "$loss"; fi
      [ "$when" = after ] && { sleep 1; touch "$dir/ballot"; }
      sleep "$((60 - stall))"
    fi
  fi
  local sres cres
  sres=$(awk -v s="$start" '/dropped/ {printf "dropped@%.1f", $1 - s; d=1} /ballot/ {b=1}
    END {if (!d) printf "kept"; printf b ? ",ballot" : ",noballot"}' "$dir/server")
  cres=$(awk -v s="$start" '/lost|failed/ {printf "lost@%.1f", $1 - s; d=1} END {if (!d) printf "kept"}' "$dir/client")
  echo "$limits loss=$loss stall=$stall ballot=$when server=$sres client=$cres"
  kill "$spid" "$cpid" 2>/dev/null || true
}

i=0
jobs=()
for run in "${runs[@]}"; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  one "$i" $run &
  jobs+=($!)
done
wait "${jobs[@]}"  # not the machines' holders
