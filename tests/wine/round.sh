#!/usr/bin/env bash
# The whole round of tests/e2e/round.sh with the Windows programs under Wine
# (run by tests/wine-run --script, which gives the namespace, the screen and
# the Wine template): the organiser starts TesselServer.exe and adds two
# items, three voters connect with TesselClient.exe, each in a prefix and
# wineserver of its own (a user of their own: the client runs once per
# session), the round runs and the results reach everyone. Judged as the
# Linux round is: window names, OCR, the bytes on lo decoded by the host's
# tools, exit codes.
#
#   round.sh --server SERVER.exe --client CLIENT.exe --tools HOST_TOOLS ...
e2e=$(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e" && pwd)
source "$e2e/lib.sh"
source "$e2e/round_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need xdotool import tesseract

VOTERS=(v1 v2 v3)
declare -A CHOICE=([v1]=$SECOND [v2]=$SECOND [v3]=$FIRST)
ROUND_LAUNCH=wine_e2e_launch

e2e_start_capture
round_play 127.0.0.1 "${VOTERS[@]}"
e2e_pass
