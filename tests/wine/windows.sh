# Small steps of the Wine scripts that start programs and wait for their
# windows, sourced by them.

fail() { echo "FAIL: $*" >&2; exit 1; }

# x_search <flags of xdotool search>: the windows that match now, from one
# whole pass over the window tree. A window that goes away during a pass ends
# xdotool with BadWindow and a partial list: such a pass is made again.
x_search() {
  local out _
  for _ in $(seq 50); do
    out=$(xdotool search "$@" 2>&1)
    if [[ "$out" != *"X Error"* ]]; then
      grep -E '^[0-9]+$' <<<"$out"
      return 0
    fi
  done
  fail "xdotool search $* met a vanishing window in 50 passes in a row"
}

# The first window named $1 (a regular expression) that is shown within $2
# seconds.
wait_window() {
  local deadline=$((SECONDS + $2)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(x_search --onlyvisible --name "$1" | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
