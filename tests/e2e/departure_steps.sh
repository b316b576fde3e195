# Steps of the departure tests (machines that drop off the test LAN), shared
# by tests/e2e/lan_departures.sh and the mixed room's tests/wine/lan_departures.sh;
# sourced after round_steps.sh.

LOST=服务器已断开连接!

now() { date +%s; }
# left <deadline>: seconds until then, at least 1.
left() { local s=$(($1 - $(now))); echo $((s > 0 ? s : 1)); }

# expect_box <voter> <text> <deadline>: the voter's program shows a message
# box with that text by then; it is answered.
expect_box() {
  await_box "$1" "$3"
  answer_box "$1" "$2"
}

# await_box <voter> <deadline>: its message box has appeared by then (BOX).
declare -A BOX=()
await_box() {
  BOX[$1]=$(e2e_window "$1" TesselClient "$(left "$2")") || exit 1
}

# answer_box <voter> <text>: the box await_box found reads that text; it is
# answered.
answer_box() {
  local voter=$1 text=$2 box=${BOX[$1]} line
  line=$(e2e_wait_read "$voter-box-$(now)" "$text" 5 "$box" 100 100 "${BOX_TEXT[@]}" 6) ||
    e2e_fail "$voter's message reads \"$line\", expected \"$text\""
  e2e_keys "$box" Return
  e2e_window_gone "$voter" TesselClient
}

# expect_heading <voter> <heading>
expect_heading() {
  e2e_like "$1's heading" "$2" \
    "$(e2e_read "$1-heading-$(now)" "${CWIN[$1]}" "${CLIENT[@]}" "${C_HEADING[@]}")"
}
