#!/usr/bin/env bash
# Machines that drop off the test LAN (tests/lan/lan.sh) without a word: a
# cable pulled sends neither FIN nor reset. The server on one machine, three
# voters on three others, and a fourth machine "far" that runs a server but
# silently drops everything it would send. In order:
#  1. v1's cable is out for 3 s while voting is open: nobody is dropped, and
#     v1's ballot counts.
#  2. v1 and v2 have voted when v3's cable is pulled: the server drops v3 and
#     ends the round with the two ballots within 45 s (about 41 s: a stall of
#     20 s must not cost a voter, tests/e2e/lan_link_faults.sh).
#  3. v3, whose cable is still out and who sent nothing, notices its server
#     vanished within 45 s. A second round with v1 and v2: the server stops
#     for 60 s (its process stopped; its machine still answers) and v2 votes
#     meanwhile: no voter counts it as gone.
#  4. The server's cable is pulled and v1 votes 2 s later: v1 (a ballot
#     unacknowledged) within 45 s of its vote and v2 (idle) within 45 s of
#     the pull show "服务器已断开连接!". The
#     server drops both and ends the round with v2's ballot from the stop.
#     At the same time v3 (plugged in again) connects to "far": the attempt
#     fails with its message within 30 s.
source "$(dirname "${BASH_SOURCE[0]}")/../lan/lan.sh"
lan_own_x_sockets "$@"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/round_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/departure_steps.sh"

VOTERS=(v1 v2 v3)
declare -A CHOICE=([v1]=$SECOND [v2]=$FIRST)
declare -A ADDRESS=([server]=$LAN_PREFIX.10 [v1]=$LAN_PREFIX.11 [v2]=$LAN_PREFIX.12
  [v3]=$LAN_PREFIX.13 [far]=$LAN_PREFIX.14)
CONNECT_FAILED=连接失败,请检测IP地址以及端口号是否正确!

E2E_EXIT_HOOKS+=(lan_cleanup)
ROUND_LAUNCH=lan_launch_own  # each program on the machine of its name

lan_init
for name in server "${VOTERS[@]}" far; do lan_machine "$name" "${ADDRESS[$name]}"; done
e2e_start_x

round_server_up "${ADDRESS[server]}"
round_connect "$SHOWN_ADDRESS" "${VOTERS[@]}"
lan_launch far far-server "$(e2e_session far)" "$E2E_SERVER"
fwin=$(e2e_window far-server 小型网络Tessel服务端软件) || exit 1
e2e_move "$fwin" 1260 600
lan_blackhole far

# --- 1 and 2
round_open "${VOTERS[@]}"
e2e_log "v1's cable out for 3 s"
lan_link_down v1
sleep 3
lan_link_up v1
round_cast v1
round_cast v2
e2e_log "v3's cable pulled"
lan_link_down v3
pulled=$(now)
round_expect_count 2 "$(left $((pulled + 45)))"
round_results "$(left $((pulled + 45)))" 1 1 v1 v2
e2e_log "round ended $(($(now) - pulled)) s after the cable was pulled"
round_dismiss_results

# --- 3
expect_box v3 "$LOST" $((pulled + 45))
e2e_log "v3 noticed $(($(now) - pulled)) s after its cable was pulled"
expect_heading v3 "投票项目列表(未连接)"
lan_link_up v3
round_open v1 v2
e2e_log "the server stops for 60 s; v2 votes meanwhile"
kill -STOP "${E2E_PID[server]}" || e2e_fail "cannot stop the server"
stopped=$(now)
round_cast v2
sleep "$(left $((stopped + 60)))"
for voter in v1 v2; do
  e2e_only_window "$voter" 小型网络Tessel客户端
  expect_heading "$voter" "投票项目列表(投票已经开始，开始选择，再点击“投票”!)"
done
kill -CONT "${E2E_PID[server]}" || e2e_fail "cannot resume the server"
e2e_expect_alive server "${VOTERS[@]}"

# --- 4
e2e_log "the server's cable pulled; v1 votes 2 s later, then v3 connects to the silent machine"
lan_link_down server
pulled=$(now)
sleep 2
round_cast v1
voted=$CAST_AT
w=${CWIN[v3]}
e2e_click "$w" "${CLIENT[@]}" "${C_ADDRESS_LAST[@]}"
e2e_keys "$w" ctrl+a
e2e_type "$w" "${ADDRESS[far]##*.}"
e2e_click "$w" "${CLIENT[@]}" "${C_CONNECT[@]}"
pressed=$(now)
expect_box v3 "$CONNECT_FAILED" $((pressed + 30))
took=$(($(now) - pressed))
e2e_log "v3's attempt failed after $took s"
# Sooner would mean an answer came back: not the silent machine this is about.
[ "$took" -ge 10 ] || e2e_fail "the attempt failed after $took s: far was not silent"
# v1's unacknowledged ballot holds it up to 40 s (a ballot sent into a 20 s
# stall must get through): it is told about 43 s after it voted.
declare -A TOLD_BY=([v1]=$((voted + 45)) [v2]=$((pulled + 45)))
for voter in v1 v2; do
  expect_box "$voter" "$LOST" "${TOLD_BY[$voter]}"
  e2e_log "$voter noticed $(($(now) - pulled)) s after the server's cable was pulled"
  expect_heading "$voter" "投票项目列表(未连接)"
done
# v2's ballot from the stop counts; v1's never arrived.
round_results "$(left $((pulled + 45)))" 1 0
e2e_expect_alive server "${VOTERS[@]}"
e2e_pass
