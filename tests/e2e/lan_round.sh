#!/usr/bin/env bash
# The whole round on a LAN of machines (tests/lan/lan.sh): the server on one
# machine, three voters on three others, each typing the address the server's
# window shows. The third voter's machine is also on a second network, which
# holds its default route (wired plus Wi-Fi): its client must still reach the
# server from its LAN address.
#
# Judged as round.sh judges the loopback round, the bytes taken on the
# server's cable.
source "$(dirname "${BASH_SOURCE[0]}")/../lan/lan.sh"
lan_own_x_sockets "$@"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/round_steps.sh"

VOTERS=(v1 v2 v3)
declare -A CHOICE=([v1]=$SECOND [v2]=$SECOND [v3]=$FIRST)
declare -A ADDRESS=([server]=$LAN_PREFIX.10 [v1]=$LAN_PREFIX.11 [v2]=$LAN_PREFIX.12 [v3]=$LAN_PREFIX.13)

E2E_EXIT_HOOKS+=(lan_cleanup)
ROUND_LAUNCH=lan_launch_own  # each program on the machine of its name

lan_init
for name in server "${VOTERS[@]}"; do lan_machine "$name" "${ADDRESS[$name]}"; done
lan_second_network v3 "$LAN_SECOND_PREFIX.13"
e2e_start_x
e2e_start_capture "${LAN_IF[server]}"

round_play "${ADDRESS[server]}" "${VOTERS[@]}"
# Every voter came from its own LAN address, the two-network one included.
round_check_sources "${ADDRESS[v1]}" "${ADDRESS[v2]}" "${ADDRESS[v3]}"
e2e_pass
