#!/usr/bin/env bash
# Emoji in an item name are drawn in colour in both windows: the organiser
# pastes «🍎 Apple» into the add dialog, a voter connects, and the row of each
# list holds the glyph's coloured pixels (a missing font draws an empty box,
# grey on white). Pasted, as emoji mostly are: xdotool types a character
# missing from the keymap by binding a spare key to it for the one press, and
# a busy program that reads the press after the binding is undone gets
# nothing (the item came out «Apple»).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/round_steps.sh"  # the windows' layout

e2e_need xclip

S_ROW=(7 19 40 10)  # the left end of the top row
C_ROW=(7 35 40 10)
ITEM="🍎 Apple"

# coloured <label> <window> <tw> <th> <x> <y> <w> <h>: the number of
# strongly saturated pixels in that part of the window.
coloured() {
  local label=$1 wid=$2
  shift 2
  local shot
  shot=$(e2e_shot_window "$label" "$wid") || e2e_fail "screenshot failed"
  e2e_rect "$wid" "$@"
  "$E2E_CONVERT" "$shot" -crop "${RW}x${RH}+$((RX - GX))+$((RY - GY))" +repage \
    "$E2E_ARTIFACTS/$label-crop.png"
  "$E2E_CONVERT" "$E2E_ARTIFACTS/$label-crop.png" -colorspace HSL -channel G -separate +channel \
    -threshold 60% -format '%[fx:round(mean*w*h)]' info:
}

e2e_start_x

e2e_launch server "$(e2e_session organiser)" "$E2E_SERVER"
swin=$(e2e_window server 小型网络Tessel服务端软件) || exit 1
e2e_move "$swin" 0 0
e2e_keys "$swin" Return
add=$(e2e_window server 增加投票项目) || exit 1
printf %s "$ITEM" | xclip -selection clipboard -in || e2e_fail "xclip could not take the clipboard"
e2e_keys "$add" ctrl+v Return
sleep 0.7
e2e_keys "$add" Escape
e2e_window_gone server 增加投票项目

e2e_launch voter "$(e2e_session voter)" "$E2E_CLIENT"
cwin=$(e2e_window voter 小型网络Tessel客户端) || exit 1
e2e_move "$cwin" 700 0
e2e_click "$cwin" "${CLIENT[@]}" "${C_ADDRESS[@]}"
e2e_type "$cwin" 127.0.0.1
e2e_click "$cwin" "${CLIENT[@]}" "${C_CONNECT[@]}"
box=$(e2e_window voter 提示) || exit 1
e2e_keys "$box" Return
e2e_window_gone voter 提示
rows=$(e2e_wait_read voter-items Apple 10 "$cwin" "${CLIENT[@]}" "${C_ROWS[@]}" 6) ||
  e2e_fail "the voter's list reads \"$rows\""

n=$(coloured server-row "$swin" "${SERVER[@]}" "${S_ROW[@]}")
[ "$n" -ge 20 ] || e2e_fail "the server's row shows $n coloured pixels: the emoji is not drawn"
n=$(coloured voter-row "$cwin" "${CLIENT[@]}" "${C_ROW[@]}")
[ "$n" -ge 20 ] || e2e_fail "the voter's row shows $n coloured pixels: the emoji is not drawn"

e2e_close_window "$cwin"
e2e_expect_exit voter 5 0
e2e_close_window "$swin"
e2e_expect_exit server 5 0
e2e_pass
