#!/usr/bin/env bash
# One TesselClient per logon session: a second one in the same session ends
# at once without a word, while one in another session starts as usual.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

TITLE=小型网络Tessel客户端

e2e_start_x
session=$(e2e_session voter)
e2e_launch first "$session" "$E2E_CLIENT"
first=$(e2e_window first "$TITLE") || exit 1
e2e_expect_icon "$first"

e2e_launch second "$session" "$E2E_CLIENT"
e2e_expect_silent_exit second
e2e_expect_alive first

e2e_launch other "$(e2e_session other-voter)" "$E2E_CLIENT"
other=$(e2e_window other "$TITLE") || exit 1
e2e_move "$other" 0 0
e2e_shot two-sessions >/dev/null
e2e_expect_alive first other
e2e_only_window first "$TITLE"
e2e_only_window other "$TITLE"

e2e_close_window "$other"
e2e_expect_exit other 5 0
e2e_close_window "$first"
e2e_expect_exit first 5 0
e2e_pass
