# Desktops with a screen reader, sourced after lib.sh: each person gets an X
# server, a session bus (and so an accessibility bus), a window manager and
# Debian's Orca of their own, as on their own machine. Orca keeps one
# instance per user and finds the others by their process names: each runs
# in a process namespace of its own, so that it sees no other Orca on this
# machine and none sees it. What Orca spoke is read from its debug file
# (SPEECH OUTPUT lines), written line by line by tools/orca_run.py.

ORCA_RUN=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tools/orca_run.py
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
# (its symbol and punctuation rules included), with a voice of its own in
# place of the sound card: each text the synthesiser gets goes, with the time,
# to speech-<name>.txt, and espeak-ng speaks it into nothing, so that a text
# takes as long as it would to hear and the next can cut it short.
orca_speech_config() {
  local name=$1 conf=$2/.config/speech-dispatcher spoken=$E2E_ARTIFACTS/speech-$1.txt
  mkdir -p "$conf/modules" "$E2E_ARTIFACTS/speechd-$name"
  : >"$spoken"
  sed -e '/^ *\(AddModule\|DefaultModule\|LogDir\|LogLevel\|Include\)\b/d' \
    /etc/speech-dispatcher/speechd.conf >"$conf/speechd.conf"
  cat >>"$conf/speechd.conf" <<CONF
LogLevel 4
AudioOutputMethod "alsa"
AudioALSADevice "tessel_null"
LogDir "$E2E_ARTIFACTS/speechd-$name"
AddModule "heard" "sd_generic" "$conf/modules/heard.conf"
DefaultModule heard
Include "/etc/speech-dispatcher/clients/*.conf"
CONF
  # The sound output the module opens, though it plays nothing there.
  cat >"$2/.asoundrc" <<CONF
pcm.tessel_null { type null }
CONF
  cat >"$conf/modules/heard.conf" <<CONF
GenericExecuteSynth "printf '%s %s\\\\n' \"\$(date +%T.%3N)\" \\'\$DATA\\' >>'$spoken'; printf %s \\'\$DATA\\' | espeak-ng -v \$VOICE -s \$RATE -p \$PITCH --stdin -w /dev/null"
GenericCmdDependency "espeak-ng"
GenericLanguage "en" "en-us" "utf-8"
GenericLanguage "c" "en-us" "utf-8"
GenericLanguage "zh" "cmn" "utf-8"
AddVoice "en" "MALE1" "en-us"
AddVoice "zh" "MALE1" "cmn"
DefaultVoice "en-us"
CONF
}

# orca_desktop <name>: starts the desktop and Orca on it; Orca's debug file
# is orca-<name>.debug in the artifacts folder.
orca_desktop() {
  local name=$1 dir=$E2E_TMP/desktop-$1 display
  e2e_need Xvfb dbus-daemon openbox unshare /usr/bin/orca xprop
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
  orca_speech_config "$name" "$dir/home"
  # Orca's settings, its speech server's and the runtime folder are the
  # desktop's own: default settings, as a new user has them.
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" DISPLAY="$display" \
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

# orca_mark <desktop>: how many texts Orca has spoken so far.
orca_mark() { orca_spoken "$1" | wc -l; }

# orca_heard <desktop> <mark> <text> <seconds> <what>: waits until a text
# Orca spoke after the mark holds <text>.
orca_heard() {
  local i
  local tenths=$(($4 * 10))
  [ -n "${ORCA_MEASURE:-}" ] && tenths=60
  for i in $(seq "$tenths"); do
    orca_spoken "$1" | tail -n +$(($2 + 1)) | grep -qF -- "$3" && { e2e_log "$1 heard $5"; return 0; }
    sleep 0.1
  done
  # ORCA_MEASURE=1 goes on, to record all that a build leaves unsaid.
  [ -n "${ORCA_MEASURE:-}" ] && { e2e_log "NOT HEARD by $1: $5"; return 0; }
  e2e_fail "$1 did not hear $5 («$3») within $4 s (see orca-$1.debug, speech-$1.txt)"
}
