#!/usr/bin/env bash
# A mixed room on the test LAN (tests/lan/lan.sh): Windows machines (the .exe
# files under Wine) and Linux machines in one round, each program on a machine
# of its own, each voter typing the address the server's window shows. Judged
# as tests/e2e/lan_round.sh judges the Linux round, on the bytes taken on the
# server's cable (bytes, pauses, scrambling): both implementations speak the
# same bytes.
#   --case windows-server  the server on Windows; v1 and v2 on Linux, v3 on
#                          Windows
#   --case linux-server    the server on Linux; v1, v2 and v3 on Windows, v3
#                          also on a second network, which holds its default
#                          route: its client must still reach the server from
#                          its LAN address
source "$(dirname "${BASH_SOURCE[0]}")/lan_mixed.sh"

VOTERS=(v1 v2 v3)
declare -A CHOICE=([v1]=$SECOND [v2]=$SECOND [v3]=$FIRST)
declare -A ADDRESS=([server]=$LAN_PREFIX.10 [v1]=$LAN_PREFIX.11 [v2]=$LAN_PREFIX.12 [v3]=$LAN_PREFIX.13)
case $E2E_CASE in
  windows-server) MIXED_WINDOWS=([server]=1 [v3]=1) ;;
  linux-server) MIXED_WINDOWS=([v1]=1 [v2]=1 [v3]=1) ;;
  *) e2e_fail "unknown case \"$E2E_CASE\"" ;;
esac

E2E_EXIT_HOOKS+=(lan_cleanup)
ROUND_LAUNCH=mixed_launch

lan_init
for name in server "${VOTERS[@]}"; do
  lan_machine "$name" "${ADDRESS[$name]}"
  e2e_log "$name: $(mixed_system "$name") at ${ADDRESS[$name]}"
done
[ "$E2E_CASE" = linux-server ] && lan_second_network v3 "$LAN_SECOND_PREFIX.13"
e2e_start_x
e2e_start_capture "${LAN_IF[server]}"

round_play "${ADDRESS[server]}" "${VOTERS[@]}"
# Every voter came from its own LAN address, the two-network one included.
round_check_sources "${ADDRESS[v1]}" "${ADDRESS[v2]}" "${ADDRESS[v3]}"
e2e_pass
