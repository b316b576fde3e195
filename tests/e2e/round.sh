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
under_wm() { [ "$E2E_CASE" = wm ]; }

# Template sizes and control rectangles, in dialog units.
SERVER=(319 203)
S_START=(263 172 51 15)
S_ADDRESS=(7 191 217 8)
S_COUNT=(225 191 86 8)
S_STATUS=(132 176 125 8)
S_ROWS=(7 19 306 135)  # the list below its heading, above its scroll bar
CLIENT=(341 199)
C_ADDRESS=(58 7 20 12)  # the first of the address control's four fields
C_CONNECT=(241 6 44 13)
C_VOTE=(284 178 50 14)
C_HEADING=(7 23 327 12)
C_ROWS=(7 35 327 133)
BOX_TEXT=(0 0 100 60)  # the text part of a message box, in hundredths

# The organiser adds FIRST, then SECOND; the newest item is the server's top
# row, and a client shows the list the other way round.
FIRST=Tea
SECOND=Coffee
VOTERS=(v1 v2 v3)
declare -A CHOICE=([v1]=$SECOND [v2]=$SECOND [v3]=$FIRST)
LIST_TEXT="$SECOND^$FIRST^"
RESULTS_TEXT="$SECOND (票数:2)^$FIRST (票数:1)^"

e2e_start_x
under_wm && e2e_start_wm
e2e_start_capture

# --- the organiser starts the server and adds the items (Enter opens the add
# dialog, Enter adds, Escape closes it)
e2e_launch server "$(e2e_session organiser)" "$E2E_SERVER"
swin=$(e2e_window server 小型网络Tessel服务端软件) || exit 1
e2e_move "$swin" 0 0
under_wm && e2e_wm_expect_fixed_size "$swin"
line=$(e2e_wait_read address "服务器的IP地址:127.0.0.1   端口号:8888" 10 \
  "$swin" "${SERVER[@]}" "${S_ADDRESS[@]}") || e2e_fail "address line reads \"$line\""
line=$(e2e_wait_read count "当前在线人数:0" 5 "$swin" "${SERVER[@]}" "${S_COUNT[@]}") ||
  e2e_fail "online count reads \"$line\""

e2e_keys "$swin" Return
add=$(e2e_window server 增加投票项目) || exit 1
for item in "$FIRST" "$SECOND"; do
  e2e_type "$add" "$item"
  e2e_keys "$add" Return
  sleep 0.7  # the dialog holds the window half a second after each add
done
e2e_keys "$add" Escape
e2e_window_gone server 增加投票项目
e2e_like "the server's list" "$SECOND $FIRST" \
  "$(e2e_read server-rows "$swin" "${SERVER[@]}" "${S_ROWS[@]}" 6)"
e2e_only_window server 小型网络Tessel服务端软件

# --- each voter starts a client in their own session and connects
declare -A CWIN=()
places=("620 0" "1260 0" "620 600")
i=0
for voter in "${VOTERS[@]}"; do
  e2e_launch "$voter" "$(e2e_session "$voter")" "$E2E_CLIENT"
  CWIN[$voter]=$(e2e_window "$voter" 小型网络Tessel客户端) || exit 1
  e2e_move "${CWIN[$voter]}" ${places[$i]}
  under_wm && e2e_wm_expect_fixed_size "${CWIN[$voter]}"
  i=$((i + 1))
done
declare -A DISABLED=()  # the vote button as it looks disabled
for voter in "${VOTERS[@]}"; do
  w=${CWIN[$voter]}
  e2e_like "$voter's heading" "投票项目列表(未连接)" \
    "$(e2e_read "$voter-heading-start" "$w" "${CLIENT[@]}" "${C_HEADING[@]}")"
  DISABLED[$voter]=$(e2e_fingerprint "$w" "${CLIENT[@]}" "${C_VOTE[@]}")
  e2e_click "$w" "${CLIENT[@]}" "${C_ADDRESS[@]}"
  e2e_type "$w" 127.0.0.1
  e2e_click "$w" "${CLIENT[@]}" "${C_CONNECT[@]}"
  box=$(e2e_window "$voter" 提示) || exit 1
  e2e_like "$voter's connect message" "连接成功!" \
    "$(e2e_read "$voter-connected" "$box" 100 100 "${BOX_TEXT[@]}" 6)"
  e2e_keys "$box" Return
  e2e_window_gone "$voter" 提示
done
line=$(e2e_wait_read count "当前在线人数:3" 5 "$swin" "${SERVER[@]}" "${S_COUNT[@]}") ||
  e2e_fail "online count reads \"$line\""
for voter in "${VOTERS[@]}"; do
  w=${CWIN[$voter]}
  rows=$(e2e_wait_read "$voter-items" "$FIRST $SECOND" 10 "$w" "${CLIENT[@]}" "${C_ROWS[@]}" 6) ||
    e2e_fail "$voter's list reads \"$rows\", expected \"$FIRST $SECOND\""
  e2e_like "$voter's heading" "投票项目列表(已连接,正在等待服务端设置投票项目中..)" \
    "$(e2e_read "$voter-heading-connected" "$w" "${CLIENT[@]}" "${C_HEADING[@]}")"
  e2e_only_window "$voter" 小型网络Tessel客户端
done

# --- the round: start, count down, every voter picks a row and votes
e2e_click "$swin" "${SERVER[@]}" "${S_START[@]}"
line=$(e2e_wait_read status-voting "投票进行中.." 5 "$swin" "${SERVER[@]}" "${S_STATUS[@]}") ||
  e2e_fail "the server's status line reads \"$line\""
for voter in "${VOTERS[@]}"; do
  w=${CWIN[$voter]}
  e2e_wait_fingerprint differs "${DISABLED[$voter]}" 20 "$w" "${CLIENT[@]}" "${C_VOTE[@]}" ||
    e2e_fail "the vote button of $voter was not enabled"
  e2e_like "$voter's heading" "投票项目列表(投票已经开始，开始选择，再点击“投票”!)" \
    "$(e2e_read "$voter-heading-voting" "$w" "${CLIENT[@]}" "${C_HEADING[@]}")"
done
for voter in "${VOTERS[@]}"; do
  w=${CWIN[$voter]}
  e2e_find_word "$w" "${CLIENT[@]}" "${C_ROWS[@]}" "${CHOICE[$voter]}" ||
    e2e_fail "$voter shows no row ${CHOICE[$voter]}"
  e2e_click_at "$TX" "$TY"
  [ "$voter" = v3 ] && [ -n "${E2E_README_SHOTS:-}" ] &&
    cp "$(e2e_shot_window client-voting "$w")" "$E2E_README_SHOTS/client-voting.png"
  e2e_click "$w" "${CLIENT[@]}" "${C_VOTE[@]}"
  e2e_wait_fingerprint same "${DISABLED[$voter]}" 5 "$w" "${CLIENT[@]}" "${C_VOTE[@]}" ||
    e2e_fail "the vote button of $voter stayed enabled after the vote"
done

# --- the results: the organiser's box and every voter's list
results=$(e2e_window server 结果如下: 10) || exit 1
if under_wm; then
  # The manager may still be drawing the new box's frame: read it again a while.
  for _ in $(seq 10); do
    title=$(e2e_wm_read_title results-title-bar "$results")
    "$E2E_TEXT_LIKE" 结果如下: "$title" 2>/dev/null && break
    sleep 0.5
  done
  e2e_like "the results box's title bar" 结果如下: "$title"
fi
e2e_like "the results box" "$SECOND (票数:2) $FIRST (票数:1)" \
  "$(e2e_read results-box "$results" 100 100 "${BOX_TEXT[@]}" 6)"
line=$(e2e_wait_read status-ended "投票已结束,结果已发往客户端!" 5 \
  "$swin" "${SERVER[@]}" "${S_STATUS[@]}") || e2e_fail "the server's status line reads \"$line\""
shot=$(e2e_shot_window results "$swin")
[ -n "${E2E_README_SHOTS:-}" ] && cp "$shot" "$E2E_README_SHOTS/server-results.png"
for voter in "${VOTERS[@]}"; do
  w=${CWIN[$voter]}
  rows=$(e2e_wait_read "$voter-results" "$FIRST (票数:1) $SECOND (票数:2)" 5 \
    "$w" "${CLIENT[@]}" "${C_ROWS[@]}" 6) || e2e_fail "$voter's list reads \"$rows\""
  e2e_like "$voter's heading" "投票项目列表(投票已全部结束,结果如下:)" \
    "$(e2e_read "$voter-heading-results" "$w" "${CLIENT[@]}" "${C_HEADING[@]}")"
  [ "$(e2e_fingerprint "$w" "${CLIENT[@]}" "${C_VOTE[@]}")" = "${DISABLED[$voter]}" ] ||
    e2e_fail "the vote button of $voter is enabled after the results"
  e2e_only_window "$voter" 小型网络Tessel客户端
done
[ -n "${E2E_README_SHOTS:-}" ] &&
  cp "$(e2e_shot_window client-results "${CWIN[v1]}")" "$E2E_README_SHOTS/client-results.png"
e2e_keys "$results" Return
e2e_window_gone server 结果如下:
e2e_only_window server 小型网络Tessel服务端软件
e2e_expect_alive server "${VOTERS[@]}"

# --- everyone closes their window through its close box
if under_wm; then
  e2e_wm_click_close "$swin"
  e2e_expect_exit server 5 0
  for voter in "${VOTERS[@]}"; do
    box=$(e2e_window "$voter" TesselClient) || exit 1
    e2e_like "$voter's message" "服务器已断开连接!" \
      "$(e2e_read "$voter-disconnected" "$box" 100 100 "${BOX_TEXT[@]}" 6)"
    e2e_keys "$box" Return
    e2e_window_gone "$voter" TesselClient
    e2e_wm_click_close "${CWIN[$voter]}"
    e2e_expect_exit "$voter" 5 0
  done
else
  for voter in "${VOTERS[@]}"; do
    e2e_close_window "${CWIN[$voter]}"
    e2e_expect_exit "$voter" 5 0
  done
  e2e_close_window "$swin"
  e2e_expect_exit server 5 0
fi

# --- the bytes on the wire
e2e_decode_wire
[ "$(e2e_wire_conn_count)" -eq 3 ] || e2e_fail "$(e2e_wire_conn_count) connections seen, expected 3"
list_units=$(($(e2e_units "$LIST_TEXT") + 1))
results_bytes=$((2 * ($(e2e_units "$RESULTS_TEXT") + 1)))
ballots=()
for n in 1 2 3; do
  lines=$(e2e_wire_conn "$n")
  ! grep -q ' BAD \| PARTIAL ' <<<"$lines" || e2e_fail "connection $n: $(grep ' BAD \| PARTIAL ' <<<"$lines")"
  [ "$(grep -o 'key=0x[0-9A-F]*' <<<"$lines" | sort -u | wc -l)" -eq 1 ] ||
    e2e_fail "connection $n: texts scrambled with different keys"
  # From the vote start on: one ballot, then the results, in that order.
  after=$(sed -n '/ S>C VOTE_START$/,$p' <<<"$lines" | grep -v ' KEEPALIVE$')
  [ "$(grep -c ' S>C VOTE_START$' <<<"$lines")" -eq 1 ] || e2e_fail "connection $n: not one vote start"
  last_list=$(sed '/ S>C VOTE_START$/q' <<<"$lines" | grep ' S>C ITEM_LIST ' | tail -n 1)
  [[ "$last_list" == *" ITEM_LIST n=$list_units key="*" text=$LIST_TEXT" ]] ||
    e2e_fail "connection $n: the list before the vote start was \"$last_list\""
  kinds=$(grep -v ' FIN$' <<<"$after" | awk '{ print $2, $3 }' | tr '\n' ',')
  [ "$kinds" = "S>C VOTE_START,C>S BALLOT,S>C RESULTS," ] ||
    e2e_fail "connection $n: after the vote start came $kinds"
  grep -q ' C>S FIN$' <<<"$lines" || e2e_fail "connection $n: the client did not close it"
  [[ "$(grep ' RESULTS ' <<<"$after")" == *" RESULTS l=$results_bytes key="*" text=$RESULTS_TEXT" ]] ||
    e2e_fail "connection $n: results $(grep ' RESULTS ' <<<"$after")"
  ballot=$(grep ' C>S BALLOT ' <<<"$after" | sed 's/.* text=//')
  [[ "$(grep ' C>S BALLOT ' <<<"$after")" == *" bytes=$((2 * ($(e2e_units "$ballot") + 1))) "* ]] ||
    e2e_fail "connection $n: ballot size does not match its text"
  ballots+=("$ballot")
done
[ "$(printf '%s\n' "${ballots[@]}" | sort | tr '\n' ,)" = "$SECOND,$SECOND,$FIRST," ] ||
  e2e_fail "ballots on the wire: ${ballots[*]}"
e2e_pass
