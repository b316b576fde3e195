#!/usr/bin/env bash
# A round heard through Orca, Debian's screen reader, with its default
# settings: the organiser and a voter on a desktop each (tests/e2e/orca.sh),
# speaking Mandarin, driven with the keyboard only, the speech played in real
# time. Each key waits until what it waits for was heard (its sound over), as
# a listener would. tools/orca_heard.py then judges the timeline: every item
# of the round begun within its bound of the change that tells it, nothing
# read out that the ear does not need (timeline-*.txt, speech-*.txt;
# Orca's own log is orca-*.debug).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orca.sh"

FIRST=Tea
SECOND=Coffee
WAIT=40  # seconds for a text to be heard on a loaded machine, its queue included
HEARD=$(dirname "${BASH_SOURCE[0]}")/tools/orca_heard.py

on_organiser() { DISPLAY=${ORCA_DISPLAY[organiser]} "$@"; }
on_voter() { DISPLAY=${ORCA_DISPLAY[voter]} "$@"; }

orca_desktop organiser
orca_desktop voter
orca_launch organiser server "$E2E_SERVER"
SWIN=$(on_organiser e2e_window server 小型网络Tessel服务端软件) || exit 1
orca_heard organiser 0 "有 0 行的表格" $WAIT "the organiser's list"
orca_launch voter voter "$E2E_CLIENT" LANG=C.UTF-8 LANGUAGE=zh_CN
CWIN=$(on_voter e2e_window voter 小型网络Tessel客户端) || exit 1
orca_heard voter 0 "服务器IP地址" $WAIT "the address field"

# add_item <name>: Enter opens the add dialog, the name and Enter add it,
# Escape closes the dialog once the organiser heard that it was added.
add_item() {
  local add mark
  mark=$(orca_mark organiser)
  on_organiser e2e_keys "$SWIN" Return
  add=$(on_organiser e2e_window server 增加投票项目) || exit 1
  orca_heard organiser "$mark" "输入新投票的项目名称" $WAIT "the name field"
  mark=$(orca_log_mark organiser)
  on_organiser e2e_type "$add" "$1"
  orca_typed organiser "$mark" "$1" $WAIT
  mark=$(orca_mark organiser)
  on_organiser e2e_keys "$add" Return
  orca_heard organiser "$mark" 已插入到项目列表中 $WAIT "that $1 was added"
  mark=$(orca_mark organiser)
  on_organiser e2e_keys "$add" Escape
  on_organiser e2e_window_gone server 增加投票项目
  # The keys that follow go to the main window once it has the keyboard back,
  # and it is read out to its list's rows: a change told meanwhile would
  # wait behind it.
  orca_heard organiser "$mark" 小型网络Tessel服务端软件 $WAIT "the main window back"
  orca_heard organiser "$mark" 行的表格 $WAIT "the main window's list"
}
add_item "$FIRST"

# The voter connects: Tab from the address goes past the disabled port.
on_voter e2e_type "$CWIN" 127.0.0.1
mark=$(orca_mark voter)
on_voter e2e_keys "$CWIN" Tab
orca_heard voter "$mark" 连接 $WAIT "the connect button"
omark=$(orca_mark organiser)
on_voter e2e_keys "$CWIN" space
BOX=$(on_voter e2e_window voter 提示) || exit 1
orca_heard voter "$mark" 连接成功 $WAIT "the connect box"
orca_heard organiser "$omark" "当前在线人数 1" $WAIT "the online count"
mark=$(orca_mark voter)
on_voter e2e_keys "$BOX" Return
orca_heard voter "$mark" "有 1 行的表格" $WAIT "the list with its one row"

# A new list outside a round, heard with the keyboard on the list.
mark=$(orca_mark voter)
add_item "$SECOND"
orca_heard voter "$mark" "$FIRST $SECOND" $WAIT "the new list"

# The round: Tab from the list to "开始投票".
mark=$(orca_mark voter)
omark=$(orca_mark organiser)
on_organiser e2e_keys "$SWIN" Tab Tab Tab
orca_heard organiser "$omark" "开始投票 按钮" $WAIT "the start button"
on_organiser e2e_keys "$SWIN" space
orca_heard organiser "$omark" 投票进行中 $WAIT "the status line"
orca_heard organiser "$omark" "已投票 0人,共1人" $WAIT "the line of who has voted"
orca_heard voter "$mark" "投票已经开始" $WAIT "the open round"

# The voter picks the top row and votes.
on_voter e2e_keys "$CWIN" Down
orca_heard voter "$mark" "$FIRST" $WAIT "the top row"
on_voter e2e_keys "$CWIN" Tab
orca_heard voter "$mark" "投票 按钮" $WAIT "the vote button"
vmark=$(orca_mark voter)
on_voter e2e_keys "$CWIN" space
orca_heard voter "$vmark" "结果 $FIRST 票数 1 $SECOND 票数 0" $WAIT "the results"
RESULTS=$(on_organiser e2e_window server 结果如下: $WAIT) || exit 1
orca_heard organiser "$omark" "投票已结束" $WAIT "the end of the round"
orca_heard organiser "$omark" "$SECOND" $WAIT "the results box"
on_organiser e2e_keys "$RESULTS" Return
on_organiser e2e_window_gone server 结果如下:

# The organiser closes the server: the voter hears its box first.
mark=$(orca_mark voter)
on_organiser e2e_close_window "$SWIN"
e2e_expect_exit server 30 0
LOST=$(on_voter e2e_window voter TesselClient) || exit 1
orca_heard voter "$mark" 服务器已断开连接 $WAIT "the disconnect box"
on_voter e2e_keys "$LOST" Return

/usr/bin/python3 "$HEARD" "$E2E_ARTIFACTS" >"$E2E_ARTIFACTS/heard.txt" 2>&1 ||
  e2e_fail "$(sed -n 's/^FAIL: //p' "$E2E_ARTIFACTS/heard.txt" | head -n 1) (see heard.txt)"
e2e_expect_alive voter
e2e_pass
