#!/usr/bin/env bash
# A round heard through Orca, Debian's screen reader, by a voter and by the
# organiser, each on a desktop of their own, driven with the keyboard only.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orca.sh"

FIRST=Tea
SECOND=Coffee

orca_desktop organiser
orca_desktop voter

orca_launch organiser server "$E2E_SERVER"
SWIN=$(DISPLAY=${ORCA_DISPLAY[organiser]} e2e_window server 小型网络Tessel服务端软件) || exit 1
orca_launch voter voter "$E2E_CLIENT" LANG=C.UTF-8 LANGUAGE=zh_CN
CWIN=$(DISPLAY=${ORCA_DISPLAY[voter]} e2e_window voter 小型网络Tessel客户端) || exit 1

on_organiser() { DISPLAY=${ORCA_DISPLAY[organiser]} "$@"; }
on_voter() { DISPLAY=${ORCA_DISPLAY[voter]} "$@"; }

sleep 2
on_organiser e2e_keys "$SWIN" Return
ADD=$(on_organiser e2e_window server 增加投票项目) || exit 1
for item in "$FIRST" "$SECOND"; do
  on_organiser e2e_type "$ADD" "$item"
  on_organiser e2e_keys "$ADD" Return
  sleep 2
done
on_organiser e2e_keys "$ADD" Escape
sleep 2
on_voter e2e_type "$CWIN" 127.0.0.1
sleep 1
on_voter e2e_keys "$CWIN" Tab
sleep 1
on_voter e2e_keys "$CWIN" space
BOX=$(on_voter e2e_window voter 提示) || exit 1
sleep 2
on_voter e2e_keys "$BOX" Return
sleep 3
on_organiser e2e_keys "$SWIN" Tab Tab Tab
sleep 1
on_organiser e2e_keys "$SWIN" space
sleep 9
on_voter e2e_keys "$CWIN" Down
sleep 1
on_voter e2e_keys "$CWIN" Tab
sleep 1
on_voter e2e_keys "$CWIN" space
RESULTS=$(on_organiser e2e_window server 结果如下: 20) || exit 1
sleep 4
on_organiser e2e_keys "$RESULTS" Return
sleep 2
e2e_expect_alive server voter
e2e_pass
