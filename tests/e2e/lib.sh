# Harness for the whole-program tests, sourced by each test script. It runs
# the real programs under a private Xvfb inside the test's network namespace,
# each program in a logon session of its own, drives them only through the X
# server's input (xdotool), and judges them from outside: window titles, exit
# codes, the traffic on lo and the pixels on the screen.
#
# Flags (given by tests/CMakeLists.txt): --name --artifacts --server --client
# --tools (the folder of the tessel_e2e_* helpers), plus --case for scripts
# that hold several cases and --build (the build tree) for the package test.
# Screenshots and logs stay in the artifacts folder for a person to look at.

set -uo pipefail

E2E_NAME=e2e
E2E_ARTIFACTS=
E2E_SERVER=
E2E_CLIENT=
E2E_TOOLS=
E2E_BUILD=
E2E_CASE=
while [ $# -gt 0 ]; do
  case $1 in
    --name) E2E_NAME=$2 ;;
    --artifacts) E2E_ARTIFACTS=$2 ;;
    --server) E2E_SERVER=$2 ;;
    --client) E2E_CLIENT=$2 ;;
    --tools) E2E_TOOLS=$2 ;;
    --build) E2E_BUILD=$2 ;;
    --case) E2E_CASE=$2 ;;
    *) echo "e2e: unknown flag $1" >&2; exit 2 ;;
  esac
  shift 2
done

E2E_WIRE=$E2E_TOOLS/tessel_e2e_wire
E2E_WM_MESSAGE=$E2E_TOOLS/tessel_e2e_wm_message
E2E_HOLD_PORT=$E2E_TOOLS/tessel_e2e_hold_port
E2E_TEXT_LIKE=$E2E_TOOLS/tessel_e2e_text_like
E2E_GRAB=$E2E_TOOLS/tessel_e2e_shot

source "$(dirname "${BASH_SOURCE[0]}")/../utf8_ctype.sh"

# The recogniser's worker threads would spin on both cores.
export OMP_THREAD_LIMIT=1

# ImageMagick's own convert, whatever else is first on PATH.
E2E_CONVERT=/usr/bin/convert
E2E_TMP=$(mktemp -d /tmp/tessel-e2e.XXXXXX)
[ -n "$E2E_ARTIFACTS" ] || E2E_ARTIFACTS=$E2E_TMP/artifacts
rm -rf "$E2E_ARTIFACTS"
mkdir -p "$E2E_ARTIFACTS"

declare -A E2E_PID=()     # program name -> process id
declare -A E2E_STATUS=()  # program name -> exit status, once collected
E2E_XVFB_PID=
E2E_TCPDUMP_PID=
E2E_SHOT=0
E2E_WRAP=()          # a command e2e_launch runs the program through (another host)
E2E_EXIT_HOOKS=()    # functions the clean-up calls once the programs have ended

e2e_log() { echo "[$(date +%T.%3N)] $*"; }

# Ends the test as failed, with a screenshot of the moment. Inside a command
# substitution it ends only that subshell: callers write `x=$(...) || exit 1`.
e2e_fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && e2e_shot failure >/dev/null 2>&1
  exit 1
}

e2e_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
}

e2e_cleanup() {
  local status=$? name pid
  for name in "${!E2E_PID[@]}"; do
    pid=${E2E_PID[$name]}
    [ -n "${E2E_STATUS[$name]:-}" ] && continue
    kill -TERM "$pid" 2>/dev/null
  done
  for name in "${!E2E_PID[@]}"; do
    pid=${E2E_PID[$name]}
    [ -n "${E2E_STATUS[$name]:-}" ] && continue
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  local hook
  for hook in "${E2E_EXIT_HOOKS[@]}"; do "$hook"; done
  e2e_stop_capture
  if [ -n "$E2E_XVFB_PID" ]; then
    kill -TERM "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
  fi
  rm -rf "$E2E_TMP"
  [ "$status" -eq 0 ] || echo "e2e: screenshots and logs in $E2E_ARTIFACTS" >&2
  exit "$status"
}
trap e2e_cleanup EXIT
trap 'e2e_fail "interrupted"' INT TERM

# A private X server; the display number comes from Xvfb itself, so tests can
# run side by side.
e2e_start_x() {
  e2e_need Xvfb xdotool import tesseract
  local out=$E2E_TMP/display
  : >"$out"
  Xvfb -displayfd 9 -screen 0 1920x1200x24 -nolisten tcp -noreset \
    9>"$out" >"$E2E_ARTIFACTS/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    grep -q '^[0-9]\+$' "$out" 2>/dev/null && break
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || e2e_fail "Xvfb did not start (see xvfb.log)"
    sleep 0.1
  done
  grep -q '^[0-9]\+$' "$out" || e2e_fail "Xvfb gave no display number in 10 s"
  export DISPLAY=:$(head -n 1 "$out")
  e2e_log "Xvfb on $DISPLAY"
}

# Captures every TCP packet on lo (or the interface given) to $E2E_TMP/wire.pcap.
# The kernel's buffer holds 32 MiB: with the default a tcpdump starved by a
# busy machine lost packets, and the decoded stream had holes.
e2e_start_capture() {
  e2e_need tcpdump
  tcpdump -i "${1:-lo}" --immediate-mode -U -s 0 -B 32768 -w "$E2E_TMP/wire.pcap" tcp \
    >"$E2E_ARTIFACTS/tcpdump.log" 2>&1 &
  E2E_TCPDUMP_PID=$!
  local i
  for i in $(seq 100); do
    grep -qs 'listening on' "$E2E_ARTIFACTS/tcpdump.log" && return 0
    kill -0 "$E2E_TCPDUMP_PID" 2>/dev/null || break
    sleep 0.1
  done
  e2e_fail "tcpdump did not start (see tcpdump.log)"
}

e2e_stop_capture() {
  [ -n "$E2E_TCPDUMP_PID" ] || return 0
  # tcpdump may lag behind a busy machine: let the file settle first.
  local size last=-1 i
  for i in $(seq 100); do
    size=$(stat -c %s "$E2E_TMP/wire.pcap" 2>/dev/null || echo 0)
    [ "$size" = "$last" ] && break
    last=$size
    sleep 0.5
  done
  kill -INT "$E2E_TCPDUMP_PID" 2>/dev/null
  wait "$E2E_TCPDUMP_PID" 2>/dev/null
  E2E_TCPDUMP_PID=
  [ -f "$E2E_TMP/wire.pcap" ] && cp "$E2E_TMP/wire.pcap" "$E2E_ARTIFACTS/wire.pcap"
  return 0
}

# Stops the capture and decodes it into $E2E_ARTIFACTS/wire.txt.
e2e_decode_wire() {
  e2e_stop_capture
  "$E2E_WIRE" "$E2E_ARTIFACTS/wire.pcap" >"$E2E_ARTIFACTS/wire.txt" ||
    e2e_fail "could not decode the capture"
}

# A logon session: its own private runtime folder.
e2e_session() {
  local dir=$E2E_TMP/session-$1
  mkdir -p "$dir"
  chmod 0700 "$dir"
  echo "$dir"
}

# e2e_launch <name> <session folder> <program>: starts the program in that
# session on our display; its output goes to <name>.log.
# In a sanitizer build the leak checker still judges our code, not the
# libraries of the window system (tests/e2e/lsan.supp).
E2E_LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp"
e2e_launch() {
  local name=$1 session=$2 program=$3
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u SESSION_MANAGER \
    XDG_RUNTIME_DIR="$session" QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
    LSAN_OPTIONS="$E2E_LSAN_OPTIONS" \
    "${E2E_WRAP[@]}" "$program" >"$E2E_ARTIFACTS/$name.log" 2>&1 &
  E2E_PID[$name]=$!
  unset "E2E_STATUS[$name]"
  e2e_log "started $name (pid ${E2E_PID[$name]})"
}

e2e_alive() { kill -0 "${E2E_PID[$1]}" 2>/dev/null; }

# e2e_wait_exit <name> <seconds>: waits for the program to end and sets
# E2E_STATUS[name]; false if it is still running after that time.
e2e_wait_exit() {
  local name=$1 deadline=$(($(date +%s%N) + $2 * 1000000000))
  while e2e_alive "$name"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  wait "${E2E_PID[$name]}"
  E2E_STATUS[$name]=$?
  return 0
}

# e2e_expect_exit <name> <seconds> <status>: the program's windows must go
# in that time, as its user sees, and the program end with that status (128 +
# n means it died of signal n). What runs after the windows have gone (a
# sanitizer's leak scan at exit took over 5 s on a busy machine) has
# E2E_EXIT_HUNG seconds more before the program counts as hung.
E2E_EXIT_HUNG=60
e2e_expect_exit() {
  local name=$1 deadline
  deadline=$(e2e_deadline "$2")
  while e2e_alive "$name" &&
    [ -n "$(e2e_search --all --onlyvisible --pid "${E2E_PID[$name]}" --name '')" ]; do
    e2e_before "$deadline" || e2e_fail "$name still shows a window $2 s after it should have ended"
    sleep 0.05
  done
  e2e_wait_exit "$name" "$E2E_EXIT_HUNG" ||
    e2e_fail "$name still runs $E2E_EXIT_HUNG s after its windows went"
  [ "${E2E_STATUS[$name]}" -eq "$3" ] ||
    e2e_fail "$name ended with status ${E2E_STATUS[$name]}, expected $3 (see $name.log)"
  e2e_log "$name ended with status $3"
}

# e2e_expect_silent_exit <name>: the program ends within 5 s with status 0
# and shows no window meanwhile.
e2e_expect_silent_exit() {
  local name=$1 i
  for i in $(seq 100); do
    [ -z "$(e2e_search --all --onlyvisible --pid "${E2E_PID[$name]}" --name '')" ] ||
      e2e_fail "$name showed a window"
    e2e_alive "$name" || break
    sleep 0.05
  done
  e2e_expect_exit "$name" 1 0
}

e2e_expect_alive() {
  local name
  for name in "$@"; do
    e2e_alive "$name" || {
      e2e_wait_exit "$name" 1
      e2e_fail "$name ended unexpectedly with status ${E2E_STATUS[$name]:-?} (see $name.log)"
    }
  done
}

e2e_regex_quote() { sed 's/[][\.*^$(){}+?|]/\\&/g' <<<"$1"; }

source "$(dirname "${BASH_SOURCE[0]}")/xdo_search.sh"

# e2e_search <flags of xdotool search>: xdo_search, failing the test when no
# pass could be made whole.
e2e_search() {
  xdo_search "$@" || e2e_fail "xdotool search $* met a vanishing window in 50 passes in a row"
}

# e2e_deadline <seconds>: the moment, in ns, that many seconds from now;
# e2e_before <deadline>: true until then. Waits bound by time, not by a count
# of tries, which a busy machine would stretch.
e2e_deadline() { echo $(($(date +%s%N) + $1 * 1000000000)); }
e2e_before() { [ "$(date +%s%N)" -lt "$1" ]; }

# e2e_window <name> <title> [seconds]: the id of the program's visible window
# with exactly that title, waiting for it to appear.
e2e_window() {
  local name=$1 title=$2 seconds=${3:-15} id deadline
  deadline=$(e2e_deadline "$seconds")
  while :; do
    id=$(e2e_windows_now "$name" "$title" | head -n 1)
    [ -n "$id" ] && break
    e2e_before "$deadline" || e2e_fail "no window \"$title\" of $name within $seconds s"
    sleep 0.1
  done
  # Under a window manager the title must also be the one it shows.
  [ -z "${E2E_WM_PID:-}" ] || e2e_wm_expect_title "$id" "$title"
  echo "$id"
}

# The visible windows of a program with exactly that title, now (no waiting).
e2e_windows_now() {
  e2e_search --all --onlyvisible --pid "${E2E_PID[$1]}" --name "^$(e2e_regex_quote "$2")\$"
}

# e2e_window_count <name>: how many windows the program shows now.
e2e_window_count() {
  e2e_search --all --onlyvisible --pid "${E2E_PID[$1]}" --name '' | wc -l
}

# e2e_wait_popup <name> <count before> [seconds]: waits until the program
# shows one window more than it did, its popup menu (which has no title to
# wait for); a key typed before would reach the window under it.
e2e_wait_popup() {
  local name=$1 before=$2 seconds=${3:-5} deadline
  deadline=$(e2e_deadline "$seconds")
  while e2e_before "$deadline"; do
    [ "$(e2e_window_count "$name")" -gt "$before" ] && return 0
    sleep 0.1
  done
  e2e_fail "no popup menu of $name within $seconds s"
}

# e2e_window_gone <name> <title> [seconds]: waits until no such window shows.
e2e_window_gone() {
  local name=$1 title=$2 seconds=${3:-10} deadline
  deadline=$(e2e_deadline "$seconds")
  while e2e_before "$deadline"; do
    [ -z "$(e2e_windows_now "$name" "$title")" ] && return 0
    sleep 0.1
  done
  e2e_fail "window \"$title\" of $name still shows after $seconds s"
}

# Sets GX GY GW GH to the window's position and size on the screen. (xdotool
# counts a window manager's frame offset twice, xwininfo does not.)
e2e_geometry() {
  eval "$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left \([XY]\): *\(-\?[0-9]*\)$/G\1=\2/p
    s/^ *Width: *\([0-9]*\)$/GW=\1/p; s/^ *Height: *\([0-9]*\)$/GH=\1/p')"
}

e2e_move() {
  timeout 5 xdotool windowmove --sync "$1" "$2" "$3" >/dev/null 2>&1 ||
    e2e_fail "could not move window $1"
}

# Control rectangles are given in dialog units of the window's template
# (template width and height in dialog units); they map to pixels by the
# window's own size. Sets RX RY RW RH (screen pixels).
e2e_rect() {
  local wid=$1 tw=$2 th=$3 x=$4 y=$5 w=$6 h=$7
  e2e_geometry "$wid"
  RX=$((GX + x * GW / tw))
  RY=$((GY + y * GH / th))
  RW=$((w * GW / tw))
  RH=$((h * GH / th))
}

# Clicks the middle of a control, as a user with a mouse would.
e2e_click() {
  e2e_rect "$@"
  e2e_click_at $((RX + RW / 2)) $((RY + RH / 2))
}

e2e_click_at() {
  timeout 5 xdotool mousemove --sync "$1" "$2" click 1 || e2e_fail "could not click at $1,$2"
}

# Keys go to the focused window: the window gets the focus first, then the
# keys are sent without --window (Qt ignores events sent to a window).
e2e_focus() {
  timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || e2e_fail "window $1 did not take the focus"
}
e2e_keys() {
  local wid=$1
  shift
  e2e_focus "$wid"
  xdotool key --delay 40 "$@"
}
e2e_type() {
  e2e_focus "$1"
  xdotool type --delay 40 "$2"
}

# Asks a window to close as a window manager's close box would.
e2e_close_window() { "$E2E_WM_MESSAGE" close "$1" || e2e_fail "could not send the close request to $1"; }

# e2e_shot <label> [window]: a numbered screenshot of the screen (or of one
# window) in the artifacts folder; prints its path.
e2e_shot() {
  E2E_SHOT=$((E2E_SHOT + 1))
  local file
  file=$E2E_ARTIFACTS/$(printf '%02d' "$E2E_SHOT")-$1.png
  import -window "${2:-root}" "$file" 2>/dev/null || return 1
  echo "$file"
}

# e2e_crop <screenshot> <x> <y> <w> <h> <out>: a crop in screen pixels made
# easy for the recogniser: enlarged E2E_SCALE times, black on white (grey where
# E2E_THRESHOLD is empty), with a white margin of E2E_MARGIN pixels.
E2E_SCALE=3
E2E_THRESHOLD=60%
E2E_MARGIN=20
# The enlargements that reads try in turn (E2E_TRY counts the tries of a
# waiting read): a thin font that one misreads another may read.
E2E_SCALES=(3)
E2E_TRY=0
# e2e_read_style <window>: sets E2E_SCALE, E2E_THRESHOLD and E2E_SCALES for
# reading that window; a test with programs of another look redefines it.
e2e_read_style() { :; }
# The crop and the recogniser yield to the programs and the speech under
# test: what counts is the moment of the shot, not how soon it is read.
e2e_crop() {
  nice -n 10 "$E2E_CONVERT" "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray \
    -filter Catrom -resize "$((E2E_SCALE * 100))%" ${E2E_THRESHOLD:+-threshold "$E2E_THRESHOLD"} \
    -bordercolor white -border "$E2E_MARGIN" "$6"
}

# e2e_grab <file> <x> <y> <w> <h>: that part of the screen, now, as a PPM
# (written whole or not at all).
e2e_grab() { "$E2E_GRAB" "$@" 2>/dev/null; }

# e2e_read <label> <window> <tw> <th> <x> <y> <w> <h> [psm]: the text shown in
# that part of the window, read by OCR with the Chinese model (it reads Latin
# letters and digits as well). Blanks are kept as the recogniser reports them.
# The crop stays in the artifacts folder.
e2e_read() { e2e_read_in now "$@"; }

# e2e_read_in <screenshot> <label> <window> <tw> <th> <x> <y> <w> <h> [psm]:
# the same, read from a screenshot already taken (of one moment): a shot of
# the whole screen, "now" for a shot of that part taken now, or a shot of
# that part named <rx>,<ry>.ppm as e2e_wait_read's take them.
e2e_read_in() {
  local shot=$1 label=$2 wid=$3
  shift 3
  local psm=${7:-7} crop=$E2E_ARTIFACTS/read-$label.png ox=0 oy=0 at
  local E2E_SCALE E2E_THRESHOLD=$E2E_THRESHOLD E2E_SCALES=("${E2E_SCALES[@]}")
  e2e_read_style "$wid"
  E2E_SCALE=${E2E_SCALES[$((E2E_TRY % ${#E2E_SCALES[@]}))]}
  e2e_rect "$wid" "$1" "$2" "$3" "$4" "$5" "$6"
  if [ "$shot" = now ]; then
    shot=$E2E_TMP/read.ppm
    e2e_grab "$shot" "$RX" "$RY" "$RW" "$RH" || e2e_fail "screenshot failed"
    ox=$RX oy=$RY
  elif [[ "$shot" =~ ([0-9]+),([0-9]+)\.ppm$ ]]; then
    at=(${BASH_REMATCH[1]} ${BASH_REMATCH[2]})
    ox=${at[0]} oy=${at[1]}
  fi
  e2e_crop "$shot" "$((RX - ox))" "$((RY - oy))" "$RW" "$RH" "$crop"
  nice -n 10 tesseract "$crop" stdout -l chi_sim --psm "$psm" 2>/dev/null | sed '/^[[:space:]]*$/d'
}

# e2e_find_word <window> <tw> <th> <x> <y> <w> <h> <word>: finds the word by
# OCR inside that area and sets TX TY to its middle in screen pixels.
e2e_find_word() {
  local wid=$1 word=$8
  local E2E_SCALE=$E2E_SCALE E2E_THRESHOLD=$E2E_THRESHOLD E2E_SCALES=("${E2E_SCALES[@]}")
  e2e_read_style "$wid"
  e2e_rect "$wid" "$2" "$3" "$4" "$5" "$6" "$7"
  local shot=$E2E_TMP/find.ppm crop=$E2E_TMP/find-crop.png box
  e2e_grab "$shot" "$RX" "$RY" "$RW" "$RH" || return 1
  e2e_crop "$shot" 0 0 "$RW" "$RH" "$crop"
  # tsv columns: level page block par line word left top width height conf text
  box=$(nice -n 10 tesseract "$crop" stdout -l eng --psm 6 tsv 2>/dev/null |
    awk -F'\t' -v w="$word" '{ t = $12; gsub(/[^A-Za-z0-9]/, "", t) }
      tolower(t) == tolower(w) { print $7, $8, $9, $10; exit }')
  [ -n "$box" ] || return 1
  set -- $box
  TX=$((RX + ($1 + $3 / 2 - E2E_MARGIN) / E2E_SCALE))
  TY=$((RY + ($2 + $4 / 2 - E2E_MARGIN) / E2E_SCALE))
}

# Same text with every blank removed: Chinese OCR puts blanks between glyphs.
e2e_squeeze() { tr -d ' \t\f'; }

# e2e_wait_read <label> <expected> <seconds> <window> <tw> <th> <x> <y> <w> <h> [psm]:
# waits until the OCR text of that area matches <expected> (tessel_e2e_text_like:
# same numbers, nearly the same characters); prints what it read last. It
# judges moments, not the recogniser's speed: shots of the area are taken
# through the deadline in the background, each read takes the newest, and
# once the deadline has passed the last shot taken before it is read with
# every enlargement of E2E_SCALES (each try enlarges by the next).
e2e_wait_read() {
  local label=$1 expected=$2 seconds=$3
  shift 3
  local got= deadline shots newest last= ended E2E_TRY=-1 shooter
  deadline=$(e2e_deadline "$seconds")
  shots=$(mktemp -d "$E2E_TMP/moments.XXXXXX")
  # The shooter's end is marked however it ends (a window gone ends it);
  # it writes nothing the caller's command substitution would wait for.
  (
    trap ': >"$shots/ended"' EXIT
    "$E2E_GRAB" --series "$shots" "$deadline" "${@:1:7}"
  ) >/dev/null 2>&1 &
  shooter=$!
  while :; do
    ended=
    [ -e "$shots/ended" ] && ended=1
    newest=$(cd "$shots" && ls -- *.ppm 2>/dev/null | sort | tail -n 1)
    if [ -n "$newest" ] && [ "$newest" != "$last" ]; then
      last=$newest
      E2E_TRY=$((E2E_TRY + 1))
      got=$(e2e_read_in "$shots/$newest" "$label" "$@" | e2e_squeeze)
      if "$E2E_TEXT_LIKE" "$expected" "$got" 2>/dev/null; then
        kill "$shooter" 2>/dev/null
        wait "$shooter" 2>/dev/null
        rm -rf "$shots"
        echo "$got"
        return 0
      fi
      (cd "$shots" && ls -- *.ppm | sort | head -n -1 | xargs -r rm -f --)
    elif [ -n "$ended" ]; then
      break
    else
      sleep 0.05
    fi
  done
  wait "$shooter" 2>/dev/null
  # The last moment before the deadline, with the other enlargements.
  local try
  for ((try = 1; try < ${#E2E_SCALES[@]}; try++)); do
    [ -n "$last" ] || break
    E2E_TRY=$((E2E_TRY + 1))
    got=$(e2e_read_in "$shots/$last" "$label" "$@" | e2e_squeeze)
    if "$E2E_TEXT_LIKE" "$expected" "$got" 2>/dev/null; then
      rm -rf "$shots"
      echo "$got"
      return 0
    fi
  done
  rm -rf "$shots"
  echo "$got"
  return 1
}

# e2e_like <what> <expected> <read>: fails the test unless they match.
e2e_like() {
  local why
  why=$("$E2E_TEXT_LIKE" "$2" "$3" 2>&1) || e2e_fail "$1 reads \"$3\", expected \"$2\" ($why)"
}

# A grey fingerprint of a screen area, to compare two moments (for instance a
# button before and after it is enabled).
e2e_fingerprint() {
  e2e_rect "$@"
  local sum
  sum=$(set -o pipefail; e2e_grab - "$RX" "$RY" "$RW" "$RH" | md5sum | cut -d' ' -f1) ||
    e2e_fail "screenshot failed"
  echo "$sum"
}

# e2e_wait_fingerprint <same|differs> <reference> <seconds> <window> <tw> <th> <x> <y> <w> <h>
e2e_wait_fingerprint() {
  local mode=$1 reference=$2 seconds=$3
  shift 3
  local now deadline=$(($(date +%s) + seconds))
  while :; do
    now=$(e2e_fingerprint "$@")
    if [ "$mode" = same ] && [ "$now" = "$reference" ]; then return 0; fi
    if [ "$mode" = differs ] && [ "$now" != "$reference" ]; then return 0; fi
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# The decoded lines of connection <n> (from 1, in order of connection), without
# their connection header.
e2e_wire_conn() {
  awk -v n="$1" '/^conn / { c++; next } c == n' "$E2E_ARTIFACTS/wire.txt"
}
e2e_wire_conn_count() { grep -c '^conn ' "$E2E_ARTIFACTS/wire.txt"; }

# Number of UTF-16 code units of a text (the texts here are in the BMP).
e2e_units() { LC_ALL=C.UTF-8 bash -c 'printf %s "${#1}"' _ "$1"; }

# e2e_shot_window <label> <window>: a screenshot cropped to the window, as a
# person sees it (windows on top of it included); prints its path.
e2e_shot_window() {
  local shot
  shot=$(e2e_shot "$1") || return 1
  e2e_geometry "$2"
  "$E2E_CONVERT" "$shot" -crop "${GW}x${GH}+${GX}+${GY}" +repage "${shot%.png}-window.png"
  echo "${shot%.png}-window.png"
}

# Fails unless the program shows exactly its main window and nothing else
# (no message box left open, no stray dialog).
e2e_only_window() {
  local name=$1 title=$2 all main
  all=$(e2e_search --all --onlyvisible --pid "${E2E_PID[$name]}" --name '' | sort)
  main=$(e2e_windows_now "$name" "$title" | sort)
  [ -n "$main" ] && [ "$all" = "$main" ] || {
    local titles=
    for w in $all; do titles+=" \"$(xdotool getwindowname "$w")\""; done
    e2e_fail "$name shows the windows$titles, expected only \"$title\""
  }
}

# Fails unless the window carries the program icon for the title bar and the
# task bar (16 and 32 pixels at least).
e2e_expect_icon() {
  local sizes
  sizes=$(xprop -id "$1" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
  [[ "$sizes" == *"(16 x 16)"* && "$sizes" == *"(32 x 32)"* ]] ||
    e2e_fail "window $1 has no program icon (icons: ${sizes:-none})"
}

e2e_pass() {
  e2e_log "PASS $E2E_NAME"
  exit 0
}
