# Small steps of the Wine scripts that start programs and wait for their
# windows, sourced by them.

fail() { echo "FAIL: $*" >&2; exit 1; }

# The first window named $1 (a regular expression) that is shown within $2
# seconds.
wait_window() {
  local deadline=$((SECONDS + $2)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
