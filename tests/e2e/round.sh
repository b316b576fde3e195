#!/usr/bin/env bash
# The whole round as people run it: the organiser starts TesselServer and adds
# two items, three voters (each in a logon session of their own) connect with
# TesselClient, the organiser starts the round, every voter picks a row and
# presses "投票", and the results reach every voter and the organiser.
#
# Judged from outside: window titles, what the screen shows (OCR), the bytes
# on lo, exit codes. With E2E_README_SHOTS=<folder> it also leaves the two
# window pictures the README shows there.
#
# With --case wm the round runs under a window manager (openbox), as on a
# desktop: every window is also judged by the title the manager shows, the
# main windows must keep their size against the manager's maximise, the
# results box's title bar must show its whole caption, and the organiser
# closes the server first through its close box, so the voters are told and
# then close theirs the same way.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wm.sh"
source "$(dirname "${BASH_SOURCE[0]}")/round_steps.sh"
[ "$E2E_CASE" = wm ] && ROUND_WM=1

VOTERS=(v1 v2 v3)
declare -A CHOICE=([v1]=$SECOND [v2]=$SECOND [v3]=$FIRST)

e2e_start_x
[ -n "$ROUND_WM" ] && e2e_start_wm
e2e_start_capture

round_play 127.0.0.1 "${VOTERS[@]}"
e2e_pass
