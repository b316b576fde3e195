# The steps of a whole round as people run it, shared by the round tests on
# loopback and on the test LAN; sourced after lib.sh. The organiser adds FIRST,
# then SECOND; the newest item is the server's top row, and a client shows the
# list the other way round. A test sets VOTERS and CHOICE, and ROUND_LAUNCH
# when its programs run on other hosts than this one; ROUND_WM=1 when a window
# manager runs (wm.sh sourced, e2e_start_wm called).

# Template sizes and control rectangles, in dialog units.
SERVER=(319 203)
S_START=(263 172 51 15)
S_ADDRESS=(7 191 217 8)
S_COUNT=(225 191 86 8)
S_STATUS=(132 176 125 8)
S_PROGRESS=(132 168 125 8)
S_ROWS=(7 19 306 135)  # the list below its heading, above its scroll bar
CLIENT=(341 199)
C_ADDRESS=(58 7 20 12)  # the first of the address control's four fields
C_ADDRESS_LAST=(133 7 20 12)
C_CONNECT=(241 6 44 13)
C_VOTE=(284 178 50 14)
C_HEADING=(7 23 327 12)
C_ROWS=(7 35 327 133)
BOX_TEXT=(0 0 100 60)  # the text part of a message box, in hundredths

FIRST=Tea
SECOND=Coffee
LIST_TEXT="$SECOND^$FIRST^"

# round_launch <name> <session> <program>: how a program starts (a LAN test
# puts each on its own machine).
ROUND_LAUNCH=e2e_launch
# The server's name (program and machine) and where its window goes; a test
# with two servers sets them, and SWIN, for each in turn.
ROUND_SERVER=server
ROUND_SERVER_AT=(0 0)
declare -A CWIN=()      # voter -> client window
declare -A DISABLED=()  # voter -> the vote button as it looks disabled
SWIN=
SHOWN_ADDRESS=
ROUND_WM=

# round_server_up <address>: the organiser starts the server, whose window
# must show that address, and adds the items (Enter opens the add dialog,
# Enter adds, Escape closes it). Sets SWIN, and SHOWN_ADDRESS to the address
# as read from the window.
round_server_up() {
  local address=$1 line item add
  "$ROUND_LAUNCH" "$ROUND_SERVER" "$(e2e_session "organiser-$ROUND_SERVER")" "$E2E_SERVER"
  SWIN=$(e2e_window "$ROUND_SERVER" 小型网络Tessel服务端软件) || exit 1
  e2e_move "$SWIN" "${ROUND_SERVER_AT[@]}"
  [ -n "$ROUND_WM" ] && e2e_wm_expect_fixed_size "$SWIN"
  line=$(e2e_wait_read address "服务器的IP地址:$address   端口号:8888" 10 \
    "$SWIN" "${SERVER[@]}" "${S_ADDRESS[@]}") || e2e_fail "address line reads \"$line\""
  SHOWN_ADDRESS=$(grep -o '[0-9]\+\(\.[0-9]\+\)\{3\}' <<<"$line" | head -n 1)
  line=$(e2e_wait_read count "当前在线人数:0" 5 "$SWIN" "${SERVER[@]}" "${S_COUNT[@]}") ||
    e2e_fail "online count reads \"$line\""

  e2e_keys "$SWIN" Return
  add=$(e2e_window "$ROUND_SERVER" 增加投票项目) || exit 1
  for item in "$FIRST" "$SECOND"; do
    e2e_type "$add" "$item"
    e2e_keys "$add" Return
    sleep 0.7  # the dialog holds the window half a second after each add
  done
  e2e_keys "$add" Escape
  e2e_window_gone "$ROUND_SERVER" 增加投票项目
  e2e_like "the server's list" "$SECOND $FIRST" \
    "$(e2e_read server-rows "$SWIN" "${SERVER[@]}" "${S_ROWS[@]}" 6)"
  e2e_only_window "$ROUND_SERVER" 小型网络Tessel服务端软件
}

# round_expect_count <n> [seconds]: the server's online count reads n.
round_expect_count() {
  local line
  line=$(e2e_wait_read "count-$1" "当前在线人数:$1" "${2:-5}" "$SWIN" "${SERVER[@]}" "${S_COUNT[@]}") ||
    e2e_fail "online count reads \"$line\", expected $1"
}

# round_connect <address> <voter...>: each voter starts a client in their own
# session, types the address and connects; every one gets the items, and the
# server counts them.
round_connect() {
  local address=$1 voter w box rows
  shift
  local places=("620 0" "1260 0" "620 600" "1260 600") i=${#CWIN[@]}
  for voter in "$@"; do
    "$ROUND_LAUNCH" "$voter" "$(e2e_session "$voter")" "$E2E_CLIENT"
    CWIN[$voter]=$(e2e_window "$voter" 小型网络Tessel客户端) || exit 1
    e2e_move "${CWIN[$voter]}" ${places[$i]}
    [ -n "$ROUND_WM" ] && e2e_wm_expect_fixed_size "${CWIN[$voter]}"
    i=$((i + 1))
  done
  for voter in "$@"; do
    w=${CWIN[$voter]}
    e2e_like "$voter's heading" "投票项目列表(未连接)" \
      "$(e2e_read "$voter-heading-start" "$w" "${CLIENT[@]}" "${C_HEADING[@]}")"
    DISABLED[$voter]=$(e2e_fingerprint "$w" "${CLIENT[@]}" "${C_VOTE[@]}")
    e2e_click "$w" "${CLIENT[@]}" "${C_ADDRESS[@]}"
    e2e_type "$w" "$address"
    e2e_click "$w" "${CLIENT[@]}" "${C_CONNECT[@]}"
    box=$(e2e_window "$voter" 提示) || exit 1
    e2e_like "$voter's connect message" "连接成功!" \
      "$(e2e_read "$voter-connected" "$box" 100 100 "${BOX_TEXT[@]}" 6)"
    e2e_keys "$box" Return
    e2e_window_gone "$voter" 提示
  done
  round_expect_count $#
  for voter in "$@"; do
    w=${CWIN[$voter]}
    rows=$(e2e_wait_read "$voter-items" "$FIRST $SECOND" 10 "$w" "${CLIENT[@]}" "${C_ROWS[@]}" 6) ||
      e2e_fail "$voter's list reads \"$rows\", expected \"$FIRST $SECOND\""
    e2e_like "$voter's heading" "投票项目列表(已连接,正在等待服务端设置投票项目中..)" \
      "$(e2e_read "$voter-heading-connected" "$w" "${CLIENT[@]}" "${C_HEADING[@]}")"
    e2e_only_window "$voter" 小型网络Tessel客户端
  done
}

# round_open <voter...>: the organiser starts the round; after the countdown
# every voter's vote button is enabled.
round_open() {
  local voter w line
  e2e_click "$SWIN" "${SERVER[@]}" "${S_START[@]}"
  # The line shows once the list has gone out, half a second per voter, and a
  # read takes seconds on a busy machine.
  line=$(e2e_wait_read status-voting "投票进行中.." 20 "$SWIN" "${SERVER[@]}" "${S_STATUS[@]}") ||
    e2e_fail "the server's status line reads \"$line\""
  for voter in "$@"; do
    w=${CWIN[$voter]}
    e2e_wait_fingerprint differs "${DISABLED[$voter]}" 20 "$w" "${CLIENT[@]}" "${C_VOTE[@]}" ||
      e2e_fail "the vote button of $voter was not enabled"
    e2e_like "$voter's heading" "投票项目列表(投票已经开始，开始选择，再点击“投票”!)" \
      "$(e2e_read "$voter-heading-voting" "$w" "${CLIENT[@]}" "${C_HEADING[@]}")"
  done
}

# round_cast <voter>: the voter picks the row CHOICE[voter] and presses "投票".
# CAST_AT: when "投票" was clicked (date +%s); the row is found by OCR first,
# which takes seconds on a busy machine.
CAST_AT=
round_cast() {
  local voter=$1 w=${CWIN[$1]}
  e2e_find_word "$w" "${CLIENT[@]}" "${C_ROWS[@]}" "${CHOICE[$voter]}" ||
    e2e_fail "$voter shows no row ${CHOICE[$voter]}"
  e2e_click_at "$TX" "$TY"
  [ "$voter" = v3 ] && [ -n "${E2E_README_SHOTS:-}" ] &&
    cp "$(e2e_shot_window client-voting "$w")" "$E2E_README_SHOTS/client-voting.png"
  e2e_click "$w" "${CLIENT[@]}" "${C_VOTE[@]}"
  CAST_AT=$(date +%s)
  e2e_wait_fingerprint same "${DISABLED[$voter]}" 5 "$w" "${CLIENT[@]}" "${C_VOTE[@]}" ||
    e2e_fail "the vote button of $voter stayed enabled after the vote"
}

# round_expect_progress <voted> <voters>: the server's line of who has voted
# reads so, within 5 s (it changes within 200 ms of a ballot; a read takes
# seconds on a busy machine). With E2E_README_SHOTS set, the first read during
# the round leaves the server's window as docs/screenshots/server-round.png.
round_expect_progress() {
  local line
  line=$(e2e_wait_read "progress-$1-$2" "已投票:$1人,共$2人" 5 "$SWIN" "${SERVER[@]}" "${S_PROGRESS[@]}") ||
    e2e_fail "the server's line of who has voted reads \"$line\", expected 已投票:$1人,共$2人"
  if [ -n "${E2E_README_SHOTS:-}" ] && [ ! -e "$E2E_TMP/server-round-shot" ]; then
    cp "$(e2e_shot_window round "$SWIN")" "$E2E_README_SHOTS/server-round.png"
    : >"$E2E_TMP/server-round-shot"
  fi
}

# round_results <seconds> <first's votes> <second's votes> <voter...>: the
# organiser's results box shows within that time, and the results reach every
# voter named. Sets RESULTS to the box, still open.
round_results() {
  local seconds=$1 first=$2 second=$3 voter w rows line shot
  shift 3
  RESULTS=$(e2e_window "$ROUND_SERVER" 结果如下: "$seconds") || exit 1
  if [ -n "$ROUND_WM" ]; then
    # Over the server's window, framed, with the whole caption in its title bar.
    e2e_wm_wait_framed "$RESULTS"
    e2e_wm_frame "$SWIN"
    local owner=($FX $FY $FW $FH) title
    e2e_wm_frame "$RESULTS"
    local cx=$((FX + FW / 2)) cy=$((FY + FH / 2))
    [ "$cx" -ge "${owner[0]}" ] && [ "$cx" -lt $((owner[0] + owner[2])) ] &&
      [ "$cy" -ge "${owner[1]}" ] && [ "$cy" -lt $((owner[1] + owner[3])) ] ||
      e2e_fail "the results box (${FW}x$FH at $FX,$FY) is not over the server's window" \
        "(${owner[2]}x${owner[3]} at ${owner[0]},${owner[1]})"
    title=$(e2e_wm_read_title results-title-bar "$RESULTS") || exit 1
    e2e_like "the results box's title bar" 结果如下: "$title"
  fi
  line=$(e2e_wait_read results-box "$SECOND (票数:$second) $FIRST (票数:$first)" 5 \
    "$RESULTS" 100 100 "${BOX_TEXT[@]}" 6) || e2e_fail "the results box reads \"$line\""
  line=$(e2e_wait_read status-ended "投票已结束,结果已发往客户端!" 5 \
    "$SWIN" "${SERVER[@]}" "${S_STATUS[@]}") || e2e_fail "the server's status line reads \"$line\""
  shot=$(e2e_shot_window results "$SWIN")
  [ -n "${E2E_README_SHOTS:-}" ] && cp "$shot" "$E2E_README_SHOTS/server-results.png"
  for voter in "$@"; do
    w=${CWIN[$voter]}
    rows=$(e2e_wait_read "$voter-results" "$FIRST (票数:$first) $SECOND (票数:$second)" 5 \
      "$w" "${CLIENT[@]}" "${C_ROWS[@]}" 6) || e2e_fail "$voter's list reads \"$rows\""
    e2e_like "$voter's heading" "投票项目列表(投票已全部结束,结果如下:)" \
      "$(e2e_read "$voter-heading-results" "$w" "${CLIENT[@]}" "${C_HEADING[@]}")"
    [ "$(e2e_fingerprint "$w" "${CLIENT[@]}" "${C_VOTE[@]}")" = "${DISABLED[$voter]}" ] ||
      e2e_fail "the vote button of $voter is enabled after the results"
    e2e_only_window "$voter" 小型网络Tessel客户端
  done
}

# round_dismiss_results: the organiser closes the results box.
round_dismiss_results() {
  e2e_keys "$RESULTS" Return
  e2e_window_gone "$ROUND_SERVER" 结果如下:
  e2e_only_window "$ROUND_SERVER" 小型网络Tessel服务端软件
}

# round_close_all <voter...>: everyone closes their window through its close
# box. Under a window manager the organiser closes first, by a click on it,
# and every voter is told before closing theirs the same way.
round_close_all() {
  local voter box
  if [ -n "$ROUND_WM" ]; then
    e2e_wm_click_close "$SWIN"
    e2e_expect_exit "$ROUND_SERVER" 5 0
    for voter in "$@"; do
      box=$(e2e_window "$voter" TesselClient) || exit 1
      e2e_like "$voter's message" "服务器已断开连接!" \
        "$(e2e_read "$voter-disconnected" "$box" 100 100 "${BOX_TEXT[@]}" 6)"
      e2e_keys "$box" Return
      e2e_window_gone "$voter" TesselClient
      e2e_wm_click_close "${CWIN[$voter]}"
      e2e_expect_exit "$voter" 5 0
    done
    return
  fi
  for voter in "$@"; do
    e2e_close_window "${CWIN[$voter]}"
    e2e_expect_exit "$voter" 5 0
  done
  e2e_close_window "$SWIN"
  e2e_expect_exit "$ROUND_SERVER" 5 0
}

# round_check_wire <first's votes> <second's votes> <voter...>: on each of the
# voters' connections (in the order they connected) one vote start after the
# current list, one ballot (none from a voter without a CHOICE, who never
# votes), then the results, all texts well formed.
round_check_wire() {
  local first=$1 second=$2
  shift 2
  local voters=("$@") voted
  local results_text="$SECOND (票数:$second)^$FIRST (票数:$first)^" n lines after last_list kinds
  local ballot ballots=() expected=() voter
  e2e_decode_wire
  [ "$(e2e_wire_conn_count)" -eq $# ] || e2e_fail "$(e2e_wire_conn_count) connections seen, expected $#"
  local list_units=$(($(e2e_units "$LIST_TEXT") + 1))
  local results_bytes=$((2 * ($(e2e_units "$results_text") + 1)))
  for ((n = 1; n <= $#; n++)); do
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
    voted="C>S BALLOT,"
    [ -n "${CHOICE[${voters[n - 1]}]:-}" ] || voted=
    [ "$kinds" = "S>C VOTE_START,${voted}S>C RESULTS," ] ||
      e2e_fail "connection $n: after the vote start came $kinds"
    grep -q ' C>S FIN$' <<<"$lines" || e2e_fail "connection $n: the client did not close it"
    [[ "$(grep ' RESULTS ' <<<"$after")" == *" RESULTS l=$results_bytes key="*" text=$results_text" ]] ||
      e2e_fail "connection $n: results $(grep ' RESULTS ' <<<"$after")"
    [ -n "$voted" ] || continue
    ballot=$(grep ' C>S BALLOT ' <<<"$after" | sed 's/.* text=//')
    [[ "$(grep ' C>S BALLOT ' <<<"$after")" == *" bytes=$((2 * ($(e2e_units "$ballot") + 1))) "* ]] ||
      e2e_fail "connection $n: ballot size does not match its text"
    ballots+=("$ballot")
  done
  for voter in "$@"; do [ -n "${CHOICE[$voter]:-}" ] && expected+=("${CHOICE[$voter]}"); done
  [ "$(printf '%s\n' "${ballots[@]}" | sort | tr '\n' ,)" = "$(printf '%s\n' "${expected[@]}" | sort | tr '\n' ,)" ] ||
    e2e_fail "ballots on the wire: ${ballots[*]}"
}

# round_check_sources <address...>: the voters' connections came from exactly
# these addresses (sorted as sort does), each from its own LAN address.
round_check_sources() {
  local seen expected
  seen=$(grep '^conn ' "$E2E_ARTIFACTS/wire.txt" | sed 's/^conn [0-9]* \(.*\):[0-9]*$/\1/' | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$seen" = "$expected" ] || e2e_fail "the server was reached from $seen, expected $expected"
}

# round_end_question <menus before> <voted> <waiting>: once the server's list
# menu is on its way, chooses its E and checks the question the organiser is
# asked; prints the question box.
round_end_question() {
  local before=$1 voted=$2 waiting=$3 box line
  e2e_wait_popup server "$before"
  xdotool key --delay 40 e
  box=$(e2e_window server 提示:) || exit 1
  line=$(e2e_wait_read question "已有${voted}人投票,还有${waiting}人未投票。确定要结束本轮投票吗?" 5 \
    "$box" 100 100 "${BOX_TEXT[@]}" 6) || e2e_fail "the question reads \"$line\""
  echo "$box"
}

# round_play <address> <voter...>: the whole round on the server at that
# address, as the round tests play it: the server shows the address, the
# voters connect to it and vote by CHOICE (one for FIRST, two for SECOND), the
# results reach everyone, everyone closes, and the wire is checked.
round_play() {
  local address=$1 voter
  shift
  round_server_up "$address"
  [ "$SHOWN_ADDRESS" = "$address" ] || e2e_fail "the server shows the address \"$SHOWN_ADDRESS\""
  round_connect "$SHOWN_ADDRESS" "$@"
  round_open "$@"
  round_cast "$1"
  round_expect_progress 1 $#
  for voter in "${@:2}"; do round_cast "$voter"; done
  round_results 10 1 2 "$@"
  round_expect_progress $# $#  # the final figure
  [ -n "${E2E_README_SHOTS:-}" ] &&
    cp "$(e2e_shot_window client-results "${CWIN[$1]}")" "$E2E_README_SHOTS/client-results.png"
  round_dismiss_results
  e2e_expect_alive "$ROUND_SERVER" "$@"
  round_close_all "$@"
  round_check_wire 1 2 "$@"
}
