# Whole-program tests under a real window manager (openbox), sourced after
# lib.sh: the windows get title bars and close boxes, and are judged by what
# the manager shows and allows, not only by what the programs ask for.

E2E_WM_PID=

# Starts openbox on our display with its shipped settings (a user's own
# settings would change the title bar) and waits until it manages windows.
e2e_start_wm() {
  e2e_need openbox xprop xwininfo
  local config=$E2E_TMP/wm-config i
  mkdir -p "$config"
  XDG_CONFIG_HOME=$config openbox --sm-disable >"$E2E_ARTIFACTS/openbox.log" 2>&1 &
  E2E_WM_PID=$!
  E2E_PID[openbox]=$E2E_WM_PID  # ended with the programs
  for i in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$E2E_WM_PID" 2>/dev/null || e2e_fail "openbox did not start (see openbox.log)"
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    e2e_fail "openbox did not take the screen in 10 s"
  e2e_log "openbox (pid $E2E_WM_PID) manages $DISPLAY"
}

# The window's title as the manager shows it: its visible name, or the name
# the program gave when the manager keeps that as it is. Fails unless the
# manager manages the window.
e2e_wm_title() {
  local id
  id=$(printf '0x%x' "$1")
  xprop -root _NET_CLIENT_LIST | grep -qw "$id" || e2e_fail "the manager does not manage window $1"
  local visible
  visible=$(xprop -id "$1" -notype _NET_WM_VISIBLE_NAME 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
  [ -n "$visible" ] || visible=$(xprop -id "$1" -notype _NET_WM_NAME | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
  echo "$visible"
}

e2e_wm_expect_title() {
  local got
  got=$(e2e_wm_title "$1") || exit 1
  [ "$got" = "$2" ] || e2e_fail "the manager shows window $1 as \"$got\", expected \"$2\""
}

# e2e_wm_wait_framed <window> [seconds]: waits until the manager has framed
# the window: it sits in a window of the manager's, that frame shows, and the
# manager has said how wide the frame is (_NET_FRAME_EXTENTS).
e2e_wm_wait_framed() {
  local wid=$1 seconds=${2:-10} tree root parent i
  for i in $(seq $((seconds * 10))); do
    tree=$(xwininfo -children -id "$wid" 2>/dev/null)
    root=$(sed -n 's/^ *Root window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
    parent=$(sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
    [ -n "$parent" ] && [ "$parent" != "$root" ] &&
      xwininfo -id "$parent" 2>/dev/null | grep -q 'Map State: IsViewable' &&
      xprop -id "$wid" -notype _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = ' && return 0
    sleep 0.1
  done
  e2e_fail "the manager put no frame around window $wid within $seconds s"
}

# Sets FX FY FW FH to the frame the manager put around the window (title bar
# and borders included) and FT to the height of its top part.
e2e_wm_frame() {
  local left right top bottom
  read -r left right top bottom < <(xprop -id "$1" -notype _NET_FRAME_EXTENTS |
    sed -n 's/^[^=]*= //p' | tr -d ,)
  [ -n "$bottom" ] || e2e_fail "the manager gave window $1 no frame"
  e2e_geometry "$1"
  FX=$((GX - left))
  FY=$((GY - top))
  FW=$((GW + left + right))
  FH=$((GH + top + bottom))
  FT=$top
}

# Fails unless the manager keeps the window at its size: no maximise or
# resize among its allowed actions, and neither a maximise request nor a
# double click on the title bar (openbox's own maximise) changes it.
e2e_wm_expect_fixed_size() {
  local wid=$1 actions before probe
  actions=$(xprop -id "$wid" _NET_WM_ALLOWED_ACTIONS)
  [[ "$actions" != *MAXIMIZE* && "$actions" != *RESIZE* ]] ||
    e2e_fail "the manager allows window $wid to be maximised or resized: $actions"
  e2e_geometry "$wid"
  before="$GX $GY $GW $GH"
  for probe in request double-click; do
    case $probe in
      request) "$E2E_WM_MESSAGE" maximize "$wid" || e2e_fail "could not ask the manager to maximise $wid" ;;
      double-click)
        e2e_wm_frame "$wid"
        timeout 5 xdotool mousemove --sync $((FX + FW / 3)) $((FY + FT / 2)) \
          click --repeat 2 --delay 80 1 || e2e_fail "could not double-click the title bar of $wid"
        ;;
    esac
    # A manager that maximises does so at once; give it a moment on a busy machine.
    sleep 1
    e2e_geometry "$wid"
    [ "$GX $GY $GW $GH" = "$before" ] ||
      e2e_fail "window $wid went from $before to $GX $GY $GW $GH on a maximise $probe"
    [[ "$(xprop -id "$wid" _NET_WM_STATE)" != *MAXIMIZED* ]] ||
      e2e_fail "the manager maximised window $wid on a $probe"
  done
}

# e2e_wm_read_title <label> <window>: the caption in the window's title bar,
# read by OCR between the icon on the left and the buttons on the right; the
# screenshot of the framed window and the crop stay in the artifacts folder.
# Fails unless the whole frame is on the screen.
e2e_wm_read_title() {
  local label=$1 wid=$2 shot crop sw sh
  e2e_wm_frame "$wid"
  read -r sw sh < <(xwininfo -root | sed -n 's/^ *\(Width\|Height\): *//p' | tr '\n' ' ')
  [ "$FX" -ge 0 ] && [ "$FY" -ge 0 ] && [ $((FX + FW)) -le "$sw" ] && [ $((FY + FH)) -le "$sh" ] ||
    e2e_fail "the frame of window $wid lies off the ${sw}x$sh screen: ${FW}x$FH at $FX,$FY"
  shot=$(e2e_shot "$label") || e2e_fail "screenshot failed"
  "$E2E_CONVERT" "$shot" -crop "${FW}x${FH}+${FX}+${FY}" +repage "${shot%.png}-framed.png"
  crop=$E2E_ARTIFACTS/read-$label.png
  local area=(-crop "$((FW - 4 * FT))x${FT}+$((FX + FT))+${FY}" +repage -colorspace Gray)
  # The shipped theme draws an active title white on blue, an inactive one
  # grey on light grey: the recogniser wants black on white either way.
  local ink=(-threshold 60%)
  [ "$("$E2E_CONVERT" "$shot" "${area[@]}" -format '%[fx:mean<0.75]' info:)" = 1 ] &&
    ink=(-threshold 80% -negate)
  "$E2E_CONVERT" "$shot" "${area[@]}" -filter Catrom -resize "$((E2E_SCALE * 100))%" "${ink[@]}" \
    -bordercolor white -border "$E2E_MARGIN" "$crop"
  tesseract "$crop" stdout -l chi_sim --psm 7 2>/dev/null | sed '/^[[:space:]]*$/d' | e2e_squeeze
}

# Clicks the close box at the right end of the window's title bar, where the
# shipped theme puts it.
e2e_wm_click_close() {
  e2e_wm_frame "$1"
  e2e_click_at $((FX + FW - FT / 2 - 1)) $((FY + FT / 2))
}
