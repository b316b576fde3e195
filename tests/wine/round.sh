#!/usr/bin/env bash
# The whole round of tests/e2e/round.sh with the Windows programs under Wine
# (run by tests/wine-run --script, which gives the namespace, the screen and
# the Wine template): the organiser starts TesselServer.exe and adds two
# items, three voters connect with TesselClient.exe, each in a prefix and
# wineserver of its own (a user of their own: the client runs once per
# session), the round runs and the results reach everyone. The third voter
# never votes: the organiser ends the round from the list's menu (Shift+F10,
# E, OK), as if that voter had just voted, and copies the results with the
# menu's C, read back with xclip. Judged as the
# Linux round is: window names, OCR, the bytes on lo decoded by the host's
# tools, exit codes.
#
#   round.sh --server SERVER.exe --client CLIENT.exe --tools HOST_TOOLS ...
e2e=$(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e" && pwd)
source "$e2e/lib.sh"
source "$e2e/round_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need xdotool import tesseract xclip

VOTERS=(v1 v2 v3)
declare -A CHOICE=([v1]=$SECOND [v2]=$SECOND [v3]=)
ROUND_LAUNCH=wine_e2e_launch

e2e_start_capture
round_server_up 127.0.0.1
round_connect "$SHOWN_ADDRESS" "${VOTERS[@]}"
round_open "${VOTERS[@]}"
round_cast v1
round_expect_progress 1 3
round_cast v2
windows=$(e2e_window_count server)
e2e_keys "$SWIN" shift+F10
box=$(round_end_question "$windows" 2 1) || exit 1
e2e_keys "$box" Return
round_results 10 0 2 "${VOTERS[@]}"
round_expect_progress 2 3  # the final figure of the round ended early
# The menu's C copies the result lines alone; Wine hands the clipboard to X.
# (Ctrl+C in the results box is MessageBoxW's own; Wine's box copies nothing,
# docs/ARCHITECTURE.md.)
wine_clipboard_has() {
  local _
  for _ in $(seq 50); do
    copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r') &&
      [[ "$copied" == $1 ]] && return 0
    sleep 0.1
  done
  return 1
}
round_dismiss_results
e2e_keys "$SWIN" shift+F10
e2e_wait_popup server "$windows"
xdotool key --delay 40 c
wine_clipboard_has "$SECOND (票数:2)"$'\n'"$FIRST (票数:0)" ||
  e2e_fail "the menu's copy gave \"$copied\""
e2e_expect_alive server "${VOTERS[@]}"
round_close_all "${VOTERS[@]}"
round_check_wire 0 2 "${VOTERS[@]}"
e2e_pass
