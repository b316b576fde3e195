# Small steps of the Wine scripts that start programs and wait for their
# windows, sourced by them.

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xdo_search.sh"

# x_search <flags of xdotool search>: xdo_search, failing when no pass could
# be made whole.
x_search() {
  xdo_search "$@" || fail "xdotool search $* met a vanishing window in 50 passes in a row"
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
