#!/usr/bin/env bash
# Machines of a mixed room that drop off the test LAN (tests/lan/lan.sh)
# without a word: a cable pulled sends neither FIN nor reset. Two rooms at
# once on one LAN: the Linux server "lserver" with the Windows voters w1 and
# w2, and the Windows server "wserver" (under Wine) with the Linux voter l1
# and the Windows voter w3. In order:
#  1. While lserver's voting is open, w1's and wserver's cables are out for
#     3 s: nobody is dropped, and w1's ballot counts.
#  2. w2's cable is pulled: lserver drops it within 45 s (about 41 s) and
#     ends the round with w1's ballot.
#  3. Both servers' cables are pulled: every voter is told "服务器已断开连接!"
#     and shows no connection, within 45 s: l1 after about 40 s, the Windows
#     voters (w1, w3, and w2, whose own cable is out) sooner: Wine refuses
#     TCP_KEEPCNT, so a Windows client under Wine sends Linux's default 9
#     keep-alive probes where Windows sends 15 (10 s idle + 9 × 2 s = 28 s).
# The voters are idle when their server goes: Wine also refuses TCP_MAXRT, so
# a ballot unacknowledged would hold a Windows client until Linux's own
# retransmission limit (about 15 minutes), keep-alive probes waiting behind
# it; a Linux client gives up after 40 s (tests/e2e/lan_departures.sh).
# For the same reason only the Linux server has a voter's cable pulled: the
# Windows server under Wine keeps a vanished voter counted until that limit
# (still counted 86 s after, where Windows drops it within about 41 s).
source "$(dirname "${BASH_SOURCE[0]}")/lan_mixed.sh"

declare -A CHOICE=([w1]=$SECOND [w2]=$FIRST)
declare -A ADDRESS=([lserver]=$LAN_PREFIX.10 [wserver]=$LAN_PREFIX.20
  [w1]=$LAN_PREFIX.11 [w2]=$LAN_PREFIX.12 [l1]=$LAN_PREFIX.21 [w3]=$LAN_PREFIX.22)
MIXED_WINDOWS=([wserver]=1 [w1]=1 [w2]=1 [w3]=1)
WINE_LOST_S=45  # Wine's 28 s, with room for a busy machine
declare -A SERVER_WIN=()

E2E_EXIT_HOOKS+=(lan_cleanup)
ROUND_LAUNCH=mixed_launch

# use_server <name>: the round steps that follow are about that server.
use_server() {
  ROUND_SERVER=$1
  SWIN=${SERVER_WIN[$1]:-}
}

lan_init
for name in lserver wserver w1 w2 l1 w3; do
  lan_machine "$name" "${ADDRESS[$name]}"
  e2e_log "$name: $(mixed_system "$name") at ${ADDRESS[$name]}"
done
e2e_start_x

ROUND_SERVER_AT=(0 0)
use_server lserver
round_server_up "${ADDRESS[lserver]}"
SERVER_WIN[lserver]=$SWIN
round_connect "$SHOWN_ADDRESS" w1 w2
ROUND_SERVER_AT=(0 600)
use_server wserver
round_server_up "${ADDRESS[wserver]}"
SERVER_WIN[wserver]=$SWIN
round_connect "$SHOWN_ADDRESS" l1 w3

# --- 1
use_server lserver
round_open w1 w2
e2e_log "w1's and wserver's cables out for 3 s"
lan_link_down w1
lan_link_down wserver
sleep 3
lan_link_up w1
lan_link_up wserver
round_cast w1
for server in lserver wserver; do
  use_server "$server"
  round_expect_count 2
done
for voter in w1 w2 l1 w3; do e2e_only_window "$voter" 小型网络Tessel客户端; done

# --- 2
e2e_log "w2's cable pulled"
lan_link_down w2
w2_pulled=$(now)
use_server lserver
round_expect_count 1 "$(left $((w2_pulled + 45)))"
round_results "$(left $((w2_pulled + 45)))" 0 1 w1
e2e_log "lserver ended the round $(($(now) - w2_pulled)) s after w2's cable was pulled"
round_dismiss_results

# --- 3
e2e_log "both servers' cables pulled"
lan_link_down lserver
lan_link_down wserver
pulled=$(now)
told() {
  expect_box "$1" "$LOST" "$2"
  e2e_log "$1 ($(mixed_system "$1")) was told $(($(now) - $3)) s after its cable or its server's was pulled"
  expect_heading "$1" "投票项目列表(未连接)"
}
told l1 $((pulled + 45)) "$pulled"
e2e_log "Wine refuses TCP_KEEPCNT: the Windows voters send 9 probes, not 15, and are given $WINE_LOST_S s"
told w2 $((w2_pulled + WINE_LOST_S)) "$w2_pulled"
told w1 $((pulled + WINE_LOST_S)) "$pulled"
told w3 $((pulled + WINE_LOST_S)) "$pulled"
e2e_expect_alive lserver wserver w1 w2 l1 w3
e2e_pass
