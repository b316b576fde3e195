#!/bin/bash
# The Windows programs under Wine (run by tests/wine-run --script, which
# sets up the namespace, prefix and screen): the server starts and a second
# one gives way to it; a client connects by the address typed into its IP
# address control and Enter. Judged by window names: the connect box has the
# caption «提示» on success and the program's name on failure.
#
#   connect.sh SERVER.exe CLIENT.exe
set -u
server=$1 client=$2
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"

wine "$server" &
s=$(wait_window '^小型网络Tessel服务端软件$' 90) || fail "no server window"
echo "server window $s"

# A second server in the same session ends at once, silently ("Varnok").
timeout 60 wine "$server" || fail "the second server did not end by itself"
[ "$(x_search --name '^小型网络Tessel服务端软件$' | wc -l)" -eq 1 ] ||
  fail "a second server window appeared"

wine "$client" &
c=$(wait_window '^小型网络Tessel客户端$' 90) || fail "no client window"
echo "client window $c"
# A click into the address control's first field (the template's dialog
# units scaled to the window: 341 x 199 units), so the keys cannot miss it.
eval "$(xdotool getwindowgeometry --shell "$c")"
xdotool mousemove --window "$c" $((WIDTH * 70 / 341)) $((HEIGHT * 13 / 199)) click 1
xdotool type --delay 50 127.0.0.1
xdotool key Return
box=$(wait_window '^(提示|TesselClient)$' 60) || fail "no box after connecting"
name=$(xdotool getwindowname "$box")
[ "$name" = 提示 ] || fail "the connect box is \"$name\": the connection failed"
echo "connected: box «$name»"
