#!/usr/bin/env bash
# Voters on a poor link (tests/lan/lan.sh), faults made on the wire: the
# server on one machine, four voters on four others, in one table of cases
# that run side by side:
#   v1  its link stalls 20 s during the first round (every frame vanishes)
#       after the others voted, then it votes: it stays listed and its
#       ballot counts.
#   v2, v3  lose 10% of their frames each way, delayed 80 +- 60 ms, over two
#       rounds (the loss from when they have joined): nobody is dropped,
#       every ballot counts once.
#   v4  its cable is pulled when v1's link stalls: the server drops it, and
#       v4 is told its server is gone, within 45 s.
# Then the server's cable is pulled: every voter is told within 45 s.
source "$(dirname "${BASH_SOURCE[0]}")/../lan/lan.sh"
lan_own_x_sockets "$@"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/round_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/departure_steps.sh"

VOTERS=(v1 v2 v3 v4)
declare -A CHOICE=([v1]=$SECOND [v2]=$FIRST [v3]=$SECOND)
declare -A ADDRESS=([server]=$LAN_PREFIX.10 [v1]=$LAN_PREFIX.11 [v2]=$LAN_PREFIX.12
  [v3]=$LAN_PREFIX.13 [v4]=$LAN_PREFIX.14)
STALL_S=20

E2E_EXIT_HOOKS+=(lan_cleanup)
ROUND_LAUNCH=lan_launch_own  # each program on the machine of its name

lan_init
for name in server "${VOTERS[@]}"; do lan_machine "$name" "${ADDRESS[$name]}"; done
for name in v2 v3; do lan_delay "$name" 80+60; done
e2e_start_x

round_server_up "${ADDRESS[server]}"
round_connect "$SHOWN_ADDRESS" "${VOTERS[@]}"
# The loss from the rounds on: with 10% of the frames lost each way, the
# neighbour lookup before a connect fails now and then (three requests or
# replies lost in a row), and the client says, as it must, that it could not
# connect.
for name in v2 v3; do lan_loss "$name" 10; done

# --- the first round
round_open "${VOTERS[@]}"
round_cast v2
round_cast v3
e2e_log "v4's cable pulled; v1's link stalls for $STALL_S s"
lan_link_down v4
pulled=$(now)
lan_stall v1
sleep "$STALL_S"
lan_unstall v1
e2e_log "v1's link is back"
round_expect_count 4
round_cast v1
round_expect_count 3 "$(left $((pulled + 45)))"
e2e_log "v4 dropped by $(($(now) - pulled)) s after its cable was pulled"
await_box v4 $((pulled + 45))
e2e_log "v4 told by $(($(now) - pulled)) s after its cable was pulled"
round_results 10 1 2 v1 v2 v3
round_dismiss_results
round_expect_count 3
answer_box v4 "$LOST"

# --- the second round, v2 and v3 still losing frames
round_open v1 v2 v3
for voter in v1 v2 v3; do round_cast "$voter"; done
round_results 20 1 2 v1 v2 v3
round_dismiss_results
round_expect_count 3

# --- the server's cable
e2e_log "the server's cable pulled"
lan_link_down server
pulled=$(now)
for voter in v1 v2 v3; do
  await_box "$voter" $((pulled + 45))
  e2e_log "$voter told by $(($(now) - pulled)) s after the server's cable was pulled"
done
for voter in v1 v2 v3; do
  answer_box "$voter" "$LOST"
  expect_heading "$voter" "投票项目列表(未连接)"
done
e2e_expect_alive server "${VOTERS[@]}"
e2e_pass
