#!/usr/bin/env bash
# The whole round as people run it: the organiser starts TesselServer and adds
# two items, three voters (each in a logon session of their own) connect with
# TesselClient, the organiser starts the round, every voter picks a row and
# presses "投票", and the results reach every voter and the organiser.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Template sizes and control rectangles, in dialog units.
SERVER=(319 203)
S_LIST=(7 7 306 161)
S_START=(263 172 51 15)
S_ADDRESS=(7 191 217 8)
S_COUNT=(225 191 86 8)
S_STATUS=(132 176 125 8)
CLIENT=(341 199)
# The first of the address control's four fields.
C_ADDRESS=(58 7 20 12)
C_CONNECT=(241 6 44 13)
C_LIST=(7 23 327 155)
C_VOTE=(284 178 50 14)
# The list's heading line and its rows below it.
C_HEADING=(7 23 327 12)
C_ROWS=(7 35 327 133)
S_ROWS=(7 19 306 135)

# Items as the organiser adds them; the newest goes to the top of the server's
# list, and a client shows the list the other way round.
FIRST=Tea
SECOND=Coffee
VOTERS=(v1 v2 v3)
declare -A CHOICE=([v1]=$SECOND [v2]=$SECOND [v3]=$FIRST)
RESULT_LINES=("$SECOND (票数:2)" "$FIRST (票数:1)")

e2e_start_x
e2e_start_capture

# --- the organiser starts the server and adds the items
e2e_launch server "$(e2e_session organiser)" "$E2E_SERVER"
swin=$(e2e_window server 小型网络Tessel服务端软件) || exit 1
e2e_move "$swin" 0 0

line=$(e2e_wait_read address "服务器的IP地址:127.0.0.1   端口号:8888" 10 \
  "$swin" "${SERVER[@]}" "${S_ADDRESS[@]}") || e2e_fail "address line reads \"$line\""

e2e_keys "$swin" Return
add=$(e2e_window server 增加投票项目) || exit 1
for item in "$FIRST" "$SECOND"; do
  e2e_type "$add" "$item"
  e2e_keys "$add" Return
  sleep 0.7  # the dialog pauses half a second after each add
done
e2e_keys "$add" Escape
e2e_window_gone server 增加投票项目
rows=$(e2e_read server-rows "$swin" "${SERVER[@]}" "${S_ROWS[@]}" 6)
e2e_like "the server's list" "$SECOND $FIRST" "$rows"
e2e_shot server-items >/dev/null

# --- the voters connect
x=620
y=0
declare -A CWIN=()
for voter in "${VOTERS[@]}"; do
  e2e_launch "$voter" "$(e2e_session "$voter")" "$E2E_CLIENT"
  CWIN[$voter]=$(e2e_window "$voter" 小型网络Tessel客户端) || exit 1
  e2e_move "${CWIN[$voter]}" "$x" "$y"
  x=$((x + 640))
  if [ "$x" -gt 1300 ]; then x=620; y=600; fi
done
for voter in "${VOTERS[@]}"; do
  w=${CWIN[$voter]}
  e2e_click "$w" "${CLIENT[@]}" "${C_ADDRESS[@]}"
  e2e_type "$w" 127.0.0.1
  e2e_click "$w" "${CLIENT[@]}" "${C_CONNECT[@]}"
  box=$(e2e_window "$voter" 提示) || exit 1
  e2e_shot "$voter-connected" >/dev/null
  e2e_keys "$box" Return
  e2e_window_gone "$voter" 提示
done
count=$(e2e_wait_read count "当前在线人数:3" 5 "$swin" "${SERVER[@]}" "${S_COUNT[@]}") ||
  e2e_fail "online count reads \"$count\""

# --- the round
declare -A DISABLED=()
for voter in "${VOTERS[@]}"; do
  DISABLED[$voter]=$(e2e_fingerprint "${CWIN[$voter]}" "${CLIENT[@]}" "${C_VOTE[@]}")
done
e2e_click "$swin" "${SERVER[@]}" "${S_START[@]}"
for voter in "${VOTERS[@]}"; do
  e2e_wait_fingerprint differs "${DISABLED[$voter]}" 20 "${CWIN[$voter]}" "${CLIENT[@]}" "${C_VOTE[@]}" ||
    e2e_fail "the vote button of $voter was not enabled"
done
e2e_shot voting-open >/dev/null
for voter in "${VOTERS[@]}"; do
  w=${CWIN[$voter]}
  e2e_find_word "$w" "${CLIENT[@]}" "${C_ROWS[@]}" "${CHOICE[$voter]}" ||
    e2e_fail "$voter shows no row ${CHOICE[$voter]}"
  e2e_click_at "$TX" "$TY"
  e2e_click "$w" "${CLIENT[@]}" "${C_VOTE[@]}"
  e2e_wait_fingerprint same "${DISABLED[$voter]}" 5 "$w" "${CLIENT[@]}" "${C_VOTE[@]}" ||
    e2e_fail "the vote button of $voter stayed enabled after voting"
done

results=$(e2e_window server 结果如下: 10) || exit 1
e2e_shot results >/dev/null
text=$(e2e_read results-box "$results" 100 100 0 0 100 100 6 | e2e_squeeze)
echo "$text"
e2e_keys "$results" Return
e2e_window_gone server 结果如下:

for voter in "${VOTERS[@]}"; do
  rows=$(e2e_read "$voter-results" "${CWIN[$voter]}" "${CLIENT[@]}" "${C_ROWS[@]}" 6 | e2e_squeeze)
  echo "$voter: $rows"
done

# --- everyone closes their window
for voter in "${VOTERS[@]}"; do
  e2e_close_window "${CWIN[$voter]}"
  e2e_expect_exit "$voter" 5 0
done
e2e_close_window "$swin"
e2e_expect_exit server 5 0

e2e_decode_wire
cat "$E2E_ARTIFACTS/wire.txt"
e2e_pass
