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
  local voter=$1 text=$2 box line
  box=$(e2e_window "$voter" TesselClient "$(left "$3")") || exit 1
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
