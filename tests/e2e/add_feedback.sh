#!/usr/bin/env bash
# The add dialog's confirmation is on screen while it lasts: right after
# Enter, during the half second the dialog holds, the screen shows
# «已插入到项目列表中» and the emptied name field.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ADD=(187 68)
A_NAME=(7 19 171 14)
A_FEEDBACK=(7 57 173 8)

e2e_start_x
e2e_launch server "$(e2e_session organiser)" "$E2E_SERVER"
swin=$(e2e_window server 小型网络Tessel服务端软件) || exit 1
e2e_keys "$swin" Return
add=$(e2e_window server 增加投票项目) || exit 1

# The screenshot must fall inside the pause; a machine that is slow to take
# it gets another try with the next name.
seen=
for name in Tea Coffee Juice; do
  e2e_type "$add" "$name"
  shot=$E2E_ARTIFACTS/pause-$name.ppm
  xdotool key Return
  e2e_grab "$shot" || e2e_fail "screenshot failed"
  feedback=$(e2e_read_in "$shot" "feedback-$name" "$add" "${ADD[@]}" "${A_FEEDBACK[@]}" | e2e_squeeze)
  field=$(e2e_read_in "$shot" "name-$name" "$add" "${ADD[@]}" "${A_NAME[@]}" | e2e_squeeze)
  e2e_log "during the pause after $name: feedback \"$feedback\", name field \"$field\""
  sleep 1
  if "$E2E_TEXT_LIKE" 已插入到项目列表中 "$feedback" 2>/dev/null; then
    [[ "$field" != *"$name"* ]] || e2e_fail "the name field still shows $name beside the confirmation"
    seen=$name
    break
  fi
done
[ -n "$seen" ] || e2e_fail "«已插入到项目列表中» was never on screen during the pause (see pause-*.ppm)"
# And it goes again once the pause is over.
line=$(e2e_read feedback-after "$add" "${ADD[@]}" "${A_FEEDBACK[@]}" | e2e_squeeze)
[ -z "$line" ] || e2e_fail "the confirmation stays after the pause: \"$line\""

e2e_keys "$add" Escape
e2e_window_gone server 增加投票项目
e2e_close_window "$swin"
e2e_expect_exit server 5 0
e2e_pass
