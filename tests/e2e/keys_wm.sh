#!/usr/bin/env bash
# Keys and clicks under a window manager (openbox), where only the real
# keyboard, mouse and manager show them: Escape never ends a main window,
# a click on the organiser's window while the add dialog is open brings the
# dialog back with the keyboard in it, message boxes offer neither minimise
# nor maximise, the organiser ends a round the voter never votes in from the
# list's menu (opened by the mouse, then by Shift+F10) and keeps its results
# (Ctrl+C in the results box, then the menu's copy item, read back from the
# clipboard), and Alt+F4 and the close box still end the programs.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wm.sh"
source "$(dirname "${BASH_SOURCE[0]}")/round_steps.sh"

e2e_start_x
e2e_start_wm

e2e_launch server "$(e2e_session organiser)" "$E2E_SERVER"
SWIN=$(e2e_window server 小型网络Tessel服务端软件) || exit 1
e2e_move "$SWIN" 0 0
e2e_launch voter "$(e2e_session voter)" "$E2E_CLIENT"
CWIN=$(e2e_window voter 小型网络Tessel客户端) || exit 1
e2e_move "$CWIN" 700 0

# Escape in each main window does nothing. The keys are handled in order: the
# Return (the server's add dialog) and the click on "连接" (the client's empty
# address refused) that follow show the windows still there after them.
e2e_keys "$SWIN" Escape Escape
e2e_keys "$CWIN" Escape Escape
# The add dialog keeps the keyboard when its owner is clicked.
e2e_keys "$SWIN" Return
add=$(e2e_window server 增加投票项目) || exit 1
e2e_click "$SWIN" "${SERVER[@]}" "${S_ROWS[@]}"
for _ in $(seq 50); do
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$add" ] && break
  sleep 0.1
done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$add" ] ||
  e2e_fail "after a click on the organiser's window the keyboard is in $(xdotool getactivewindow getwindowname 2>/dev/null), not the add dialog"
xdotool type --delay 40 "$FIRST"
xdotool key --delay 40 Return
e2e_wait_read server-rows "$FIRST" 10 "$SWIN" "${SERVER[@]}" "${S_ROWS[@]}" 6 >/dev/null ||
  e2e_fail "the name typed after the click did not reach the add dialog"
e2e_keys "$add" Escape
e2e_window_gone server 增加投票项目

# A message box: neither minimise nor maximise (a connect with no address).
e2e_click "$CWIN" "${CLIENT[@]}" "${C_CONNECT[@]}"
box=$(e2e_window voter TesselClient) || exit 1
# The buttons the box asks the manager for (decorations, the third field of
# its Motif hints; minimise 0x20, maximise 0x40). Openbox keeps a minimise
# action for every window whatever its hints, so its list cannot tell.
hints=$(xprop -id "$box" _MOTIF_WM_HINTS | sed -n 's/^[^=]*= //p' | tr -d ' ')
decorations=$(cut -d, -f3 <<<"$hints")
[ -n "$decorations" ] && (((decorations & 0x60) == 0)) ||
  e2e_fail "the message box asks for a minimise or maximise button (Motif hints $hints)"
e2e_keys "$box" Escape
e2e_window_gone voter TesselClient
e2e_expect_alive voter

# A round the voter never votes in. The list's menu opened by the mouse: its
# access key E asks, and Cancel leaves the round open.
e2e_click "$CWIN" "${CLIENT[@]}" "${C_ADDRESS[@]}"
e2e_type "$CWIN" 127.0.0.1
e2e_click "$CWIN" "${CLIENT[@]}" "${C_CONNECT[@]}"
box=$(e2e_window voter 提示) || exit 1
e2e_keys "$box" Return
e2e_window_gone voter 提示
disabled=$(e2e_fingerprint "$CWIN" "${CLIENT[@]}" "${C_VOTE[@]}")
e2e_wait_read voter-items "$FIRST" 10 "$CWIN" "${CLIENT[@]}" "${C_ROWS[@]}" 6 >/dev/null ||
  e2e_fail "the voter did not get the list"
e2e_click "$SWIN" "${SERVER[@]}" "${S_START[@]}"
e2e_wait_fingerprint differs "$disabled" 20 "$CWIN" "${CLIENT[@]}" "${C_VOTE[@]}" ||
  e2e_fail "the vote button was not enabled"
e2e_rect "$SWIN" "${SERVER[@]}" "${S_ROWS[@]}"
windows=$(e2e_window_count server)
timeout 5 xdotool mousemove --sync $((RX + RW / 2)) $((RY + RH / 2)) click 3 ||
  e2e_fail "could not right-click the list"
box=$(round_end_question "$windows" 0 1) || exit 1
e2e_keys "$box" Escape
e2e_window_gone server 提示:
e2e_like "the status line" "投票进行中.." \
  "$(e2e_read status-open "$SWIN" "${SERVER[@]}" "${S_STATUS[@]}")"

# Shift+F10 and E, then OK: the round ends, the voter gets the results.
e2e_keys "$SWIN" shift+F10
box=$(round_end_question "$windows" 0 1) || exit 1
e2e_keys "$box" Return
results=$(e2e_window server 结果如下: 10) || exit 1
e2e_wait_read voter-results "$FIRST (票数:0)" 10 "$CWIN" "${CLIENT[@]}" "${C_ROWS[@]}" 6 >/dev/null ||
  e2e_fail "the voter's list does not show the results"
[ "$(e2e_fingerprint "$CWIN" "${CLIENT[@]}" "${C_VOTE[@]}")" = "$disabled" ] ||
  e2e_fail "the vote button of the voter who never voted is enabled after the results"

# Ctrl+C in the results box copies it; the menu's C (opened by the
# context-menu key) copies the lines alone.
e2e_keys "$results" ctrl+c
for _ in $(seq 50); do
  copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null) && [[ "$copied" == *"$FIRST (票数:0)"* ]] && break
  sleep 0.1
done
[[ "$copied" == *结果如下:*"$FIRST (票数:0)"* ]] || e2e_fail "Ctrl+C in the results box copied \"$copied\""
e2e_keys "$results" Return
e2e_window_gone server 结果如下:
e2e_keys "$SWIN" Menu  # the context-menu key
e2e_wait_popup server "$windows"
xdotool key --delay 40 c
for _ in $(seq 50); do
  copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null) && [ "$copied" = "$FIRST (票数:0)" ] && break
  sleep 0.1
done
[ "$copied" = "$FIRST (票数:0)" ] || e2e_fail "the menu's copy gave \"$copied\""

# Alt+F4 and the close box end the programs through their close handlers.
e2e_keys "$CWIN" alt+F4
e2e_expect_exit voter 5 0
e2e_wm_click_close "$SWIN"
e2e_expect_exit server 5 0
e2e_pass
