# xdo_search <flags of xdotool search>: the windows that match now, from one
# whole pass over the window tree. A window that goes away during a pass (a
# menu closing as a box opens) ends xdotool with BadWindow and a partial list
# (and ends a --sync search at once, whatever its bound): such a pass is made
# again. Status 1 after 50 passes in a row that each met one.
xdo_search() {
  local out _
  for _ in $(seq 50); do
    out=$(xdotool search "$@" 2>&1)
    if [[ "$out" != *"X Error"* ]]; then
      grep -E '^[0-9]+$' <<<"$out"
      return 0
    fi
    echo "a window went away during xdotool search $*; searching again" >&2
  done
  return 1
}
