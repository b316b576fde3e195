#!/usr/bin/env bash
# TesselServer's start-up as the organiser meets it.
#   --case second-instance: a second server in the same logon session ends at
#     once without a word while the first keeps running; the address line of
#     the first reads the namespace's address and the port.
#   --case port-in-use: with port 8888 already taken on the host address the
#     server says "网络连接失败,请重试!" and ends with status 0 once answered.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SERVER=(319 203)
S_ADDRESS=(7 191 217 8)
TITLE=小型网络Tessel服务端软件
BOX_TEXT=(0 0 100 60)

# The process that listens on 127.0.0.1:8888, if any.
listener_pid() {
  ss -Hltnp 'sport = :8888' 2>/dev/null | grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2
}

e2e_start_x
case $E2E_CASE in
  second-instance)
    session=$(e2e_session organiser)
    e2e_launch first "$session" "$E2E_SERVER"
    win=$(e2e_window first "$TITLE") || exit 1
    line=$(e2e_wait_read address "服务器的IP地址:127.0.0.1   端口号:8888" 10 \
      "$win" "${SERVER[@]}" "${S_ADDRESS[@]}") || e2e_fail "address line reads \"$line\""
    [ "$(listener_pid)" = "${E2E_PID[first]}" ] || e2e_fail "the first server does not listen on 8888"
    e2e_expect_icon "$win"

    e2e_launch second "$session" "$E2E_SERVER"
    e2e_expect_silent_exit second
    e2e_shot after-second >/dev/null
    e2e_expect_alive first
    e2e_only_window first "$TITLE"
    [ "$(listener_pid)" = "${E2E_PID[first]}" ] || e2e_fail "the first server no longer listens on 8888"

    e2e_close_window "$win"
    e2e_expect_exit first 5 0
    ;;
  port-in-use)
    "$E2E_HOLD_PORT" 127.0.0.1 8888 >"$E2E_TMP/hold.out" 2>&1 &
    E2E_PID[holder]=$!
    for _ in $(seq 50); do grep -qs ready "$E2E_TMP/hold.out" && break; sleep 0.1; done
    grep -qs ready "$E2E_TMP/hold.out" || e2e_fail "could not take port 8888 beforehand"

    e2e_launch server "$(e2e_session organiser)" "$E2E_SERVER"
    box=$(e2e_window server TesselServer) || exit 1
    e2e_like "the message" "网络连接失败,请重试!" \
      "$(e2e_read message "$box" 100 100 "${BOX_TEXT[@]}" 6)"
    e2e_only_window server TesselServer
    e2e_shot message >/dev/null
    e2e_keys "$box" Return
    e2e_expect_exit server 5 0
    ;;
  *)
    e2e_fail "unknown case \"$E2E_CASE\""
    ;;
esac
e2e_pass
