# Desktops with a screen reader, sourced after lib.sh: each person gets an X
# server, a session bus (and so an accessibility bus), a window manager and
# Debian's Orca of their own, as on their own machine. Orca keeps one
# instance per user and finds the others by their process names: each runs
# in a process namespace of its own, so that it sees no other Orca on this
# machine and none sees it. What Orca spoke is read from its debug file
# (SPEECH OUTPUT lines), written line by line by tools/orca_run.py.

ORCA_RUN=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tools/orca_run.py
ORCA_SOUND_CARD=$(dirname "$ORCA_RUN")/sound_card.py
ORCA_SPEECH_TIMELINE=$(dirname "$ORCA_RUN")/speech_timeline.py
declare -A ORCA_DISPLAY=()  # desktop -> X display
declare -A ORCA_BUS=()      # desktop -> session bus address
ORCA_PIDS=()                # Xvfb, dbus-daemon, openbox and Orca, ended last

orca_stop_desktops() {
  local pid
  for pid in "${ORCA_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${ORCA_PIDS[@]}"; do
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}
E2E_EXIT_HOOKS+=(orca_stop_desktops)

# orca_wait_file <file> <regex> <seconds> <what>: waits for a line in a file.
orca_wait_file() {
  local i
  for i in $(seq $(($3 * 10))); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  e2e_fail "$4: not within $3 s"
}

# orca_speech_config <name> <home folder>: speech-dispatcher as Debian sets it up
# (its symbol and punctuation rules included), with Debian's espeak-ng module,
# which keeps the synthesiser loaded, at its normal rate and pitch. The server
# plays the sound into the desktop's PulseAudio (orca_sound), whose card
# takes it at the rate it is heard: each text takes as long as it takes to
# hear, the next waits for it, and a cancel cuts it. speech-<name>.txt is the
# timeline, read from the server's log by tools/speech_timeline.py as it is
# written: "<time> begun <text>" as a text's first sound goes out, "<time>
# ended" once its last sound has played (a text cut short has no ended line).
orca_speech_config() {
  local name=$1 conf=$2/.config/speech-dispatcher spoken=$E2E_ARTIFACTS/speech-$1.txt
  local logs=$E2E_ARTIFACTS/speechd-$1
  mkdir -p "$conf" "$logs"
  : >"$spoken"
  sed -e '/^ *\(AddModule\|DefaultModule\|LogDir\|LogLevel\|Include\|AudioOutputMethod\|AudioPulseServer\)\b/d' \
    /etc/speech-dispatcher/speechd.conf >"$conf/speechd.conf"
  cat >>"$conf/speechd.conf" <<CONF
LogLevel 5
AudioOutputMethod "pulse"
AudioPulseServer "unix:$E2E_TMP/desktop-$name/runtime/pulse/native"
LogDir "$logs"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
Include "/etc/speech-dispatcher/clients/*.conf"
CONF
  /usr/bin/python3 "$ORCA_SPEECH_TIMELINE" "$logs/speech-dispatcher.log" "$spoken" \
    >"$E2E_ARTIFACTS/speech-timeline-$name.log" 2>&1 &
  ORCA_PIDS+=($!)
}

# orca_sound <name> <runtime folder>: a PulseAudio daemon of the desktop's
# own whose sound card plays nothing but takes the sound at the rate it is
# heard (tools/sound_card.py behind a pipe sink; the null sink would hold
# each text two seconds longer than it lasts).
orca_sound() {
  local name=$1 socket=$2/pulse/native card=$2/pulse/card i
  e2e_need pulseaudio pactl
  mkdir -p "$2/pulse"
  HOME=$E2E_TMP/desktop-$name/home XDG_RUNTIME_DIR=$2 \
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -n -F /dev/null -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    -L "module-pipe-sink sink_name=heard file=$card format=s16le rate=44100 channels=2" \
    --log-target=stderr >"$E2E_ARTIFACTS/pulseaudio-$name.log" 2>&1 &
  ORCA_PIDS+=($!)
  for i in $(seq 100); do
    [ -p "$card" ] && PULSE_SERVER=unix:$socket pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  [ -p "$card" ] || e2e_fail "PulseAudio of $name: no sound server within 10 s"
  /usr/bin/python3 "$ORCA_SOUND_CARD" "$card" 176400 >"$E2E_ARTIFACTS/sound-card-$name.log" 2>&1 &
  ORCA_PIDS+=($!)
}

# orca_locale: the voters' language, zh_CN, built from Debian's sources for
# this test (a fresh machine has no locale but C generated).
orca_locale() {
  [ -d "$E2E_TMP/locale/zh_CN.UTF-8" ] && return 0
  mkdir -p "$E2E_TMP/locale"
  localedef -i zh_CN -f UTF-8 "$E2E_TMP/locale/zh_CN.UTF-8" >"$E2E_ARTIFACTS/localedef.log" 2>&1 ||
    e2e_fail "could not build the zh_CN.UTF-8 locale (see localedef.log)"
}

# orca_desktop <name>: starts the desktop and Orca on it, speaking Mandarin as
# a Chinese desktop does; Orca's debug file is orca-<name>.debug in the
# artifacts folder.
orca_desktop() {
  local name=$1 dir=$E2E_TMP/desktop-$1 display
  e2e_need Xvfb dbus-daemon openbox unshare /usr/bin/orca xprop localedef /usr/lib/speech-dispatcher-modules/sd_espeak-ng
  orca_locale
  mkdir -p "$dir/home" "$dir/runtime" "$dir/wm"
  chmod 0700 "$dir/runtime"
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    9>"$dir/display" >"$E2E_ARTIFACTS/xvfb-$name.log" 2>&1 &
  ORCA_PIDS+=($!)
  orca_wait_file "$dir/display" '^[0-9]' 10 "Xvfb of $name"
  display=:$(head -n 1 "$dir/display")
  ORCA_DISPLAY[$name]=$display
  # The bus starts the accessibility bus, whose socket is named after the
  # runtime folder and the display it inherits.
  DISPLAY=$display XDG_RUNTIME_DIR=$dir/runtime dbus-daemon --session --nofork --print-address=9 9>"$dir/bus" >"$E2E_ARTIFACTS/bus-$name.log" 2>&1 &
  ORCA_PIDS+=($!)
  orca_wait_file "$dir/bus" '^unix:' 10 "the session bus of $name"
  ORCA_BUS[$name]=$(head -n 1 "$dir/bus")
  DISPLAY=$display XDG_CONFIG_HOME=$dir/wm openbox --sm-disable >"$E2E_ARTIFACTS/openbox-$name.log" 2>&1 &
  ORCA_PIDS+=($!)
  local i
  for i in $(seq 100); do
    DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  orca_sound "$name" "$dir/runtime"
  orca_speech_config "$name" "$dir/home"
  # Orca's settings, its speech server's and the runtime folder are the
  # desktop's own: default settings, as a new user has them. Its language is
  # the desktop's LANG alone: Orca speaks the language of the character
  # type's locale, and a C.UTF-8 one (tests/utf8_ctype.sh, on a login
  # without a UTF-8 locale) made it read the Chinese texts with its English
  # voice, half as long again.
  local lc unset_lc=()
  for lc in $(compgen -e LC_); do unset_lc+=(-u "$lc"); done
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME "${unset_lc[@]}" \
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" DISPLAY="$display" \
    PULSE_SERVER="unix:$dir/runtime/pulse/native" LANG=zh_CN.UTF-8 LOCPATH="$E2E_TMP/locale" \
    DBUS_SESSION_BUS_ADDRESS="${ORCA_BUS[$name]}" \
    unshare --pid --fork --kill-child --mount-proc -- \
    /usr/bin/python3 "$ORCA_RUN" --debug-file "$E2E_ARTIFACTS/orca-$name.debug" \
    >"$E2E_ARTIFACTS/orca-$name.log" 2>&1 &
  ORCA_PIDS+=($!)
  orca_wait_file "$E2E_ARTIFACTS/orca-$name.debug" 'ORCA: Starting ATSPI registry' 60 "Orca on $name's desktop"
  e2e_log "desktop $name on $display, Orca started"
}

# orca_on <name> <command...>: runs a command on that desktop.
orca_on() {
  local name=$1
  shift
  DISPLAY=${ORCA_DISPLAY[$name]} DBUS_SESSION_BUS_ADDRESS=${ORCA_BUS[$name]} "$@"
}

# orca_launch <desktop> <program name> <program> [env...]: e2e_launch on that desktop.
orca_launch() {
  local desk=$1 name=$2 program=$3
  shift 3
  E2E_WRAP=(env DISPLAY="${ORCA_DISPLAY[$desk]}" DBUS_SESSION_BUS_ADDRESS="${ORCA_BUS[$desk]}" "$@")
  DISPLAY=${ORCA_DISPLAY[$desk]} e2e_launch "$name" "$(e2e_session "$name")" "$program"
  E2E_WRAP=()
}

# What Orca spoke, in its own words (before the speech server reads out
# punctuation), one text a line.
orca_spoken() {
  awk -v q="'" '
    $0 ~ "^[0-9:.]+ - SPEECH OUTPUT: " q {
      text = $0
      sub("^[0-9:.]+ - SPEECH OUTPUT: " q, "", text)
      while (text !~ (q " ?[{][^}]*[}]$") && (getline more) > 0) {
        sub("^ +", "", more)
        text = text " " more
      }
      sub(q " ?[{][^}]*[}]$", "", text)
      print text
    }' "$E2E_ARTIFACTS/orca-$1.debug"
}

# orca_mark <desktop>: how far the synthesiser's timeline has come.
orca_mark() { wc -l <"$E2E_ARTIFACTS/speech-$1.txt"; }

# orca_typed <desktop> <log mark> <text> <seconds>: waits until Orca has
# echoed what was typed after the mark, a text of one character (a letter, a
# digit, "点") given to speech for each character (a quick key cancels the
# one before it, which then never sounds), and the synthesiser has gone
# quiet, as a typist listens before pressing Enter. A key pressed while
# Orca was still behind with the letters reached it after the program had
# answered that key: its echo then cut the answer short.
orca_typed() {
  local i log=$E2E_ARTIFACTS/orca-$1.debug spoken=$E2E_ARTIFACTS/speech-$1.txt
  for i in $(seq $(($4 * 10))); do
    [ "$(tail -n +$(($2 + 1)) "$log" | LC_ALL=C grep -c "SPEECH OUTPUT: '[^ ']\{1,3\} ' {")" -ge "${#3}" ] &&
      [ "$(tail -n 1 "$spoken" | cut -d' ' -f2)" = ended ] &&
      { e2e_log "$1 heard «$3» typed"; return 0; }
    sleep 0.1
  done
  e2e_fail "$1 did not hear «$3» typed within $4 s (see orca-$1.debug, speech-$1.txt)"
}

# orca_log_mark <desktop>: how far Orca's log has come.
orca_log_mark() { wc -l <"$E2E_ARTIFACTS/orca-$1.debug"; }

# orca_heard <desktop> <mark> <text> <seconds> <what>: waits until a text that
# holds <text> (as the synthesiser got it, punctuation read out as words) was
# heard after the mark: its sound began and then ended or was cut, as a
# listener would wait for it before the next key.
orca_heard() {
  local i spoken=$E2E_ARTIFACTS/speech-$1.txt
  for i in $(seq $(($4 * 10))); do
    tail -n +$(($2 + 1)) "$spoken" | awk -v text="$3" '
      found { over = 1; exit }
      $2 == "begun" && index($0, text) { found = 1 }
      END { exit !over }' && { e2e_log "$1 heard $5"; return 0; }
    sleep 0.1
  done
  # ORCA_MEASURE=1 goes on, to record all that a build leaves unsaid.
  [ -n "${ORCA_MEASURE:-}" ] && { e2e_log "NOT HEARD by $1: $5"; return 0; }
  e2e_fail "$1 did not hear $5 («$3») within $4 s (see speech-$1.txt, timeline-$1.txt)"
}
