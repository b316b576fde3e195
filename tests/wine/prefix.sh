# Wine prefixes of the tests, sourced by tests/wine-run and by the scripts
# that run several Windows programs (POSIX sh). Wine makes sockets in the
# wineserver of a prefix, and each program is single-instance per prefix
# (its named event), so every program a test runs as a machine or a user of
# its own gets a prefix and wineserver of its own, started inside the test's
# network namespace.
#
#   wine_env                     Wine's settings for the tests, exported
#   wine_prepare TEMPLATE        prepares the template once (the others wait)
#   wine_prefix_copy TEMPLATE DIR
#                                a prefix of its own: the template's files
#                                hard-linked, its registry copied (a fraction
#                                of a second, where a new prefix takes 13 s)
#   wine_prefix_stop DIR         ends the wineserver of that prefix

wine_env() {
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer at start-up
  export WINEARCH=win64
}

# Wine's dialog font has no Chinese glyphs: the dialogs' face is mapped to a
# CJK face of the system (fonts-noto-cjk), as a Chinese Windows maps it.
wine_prepare() {
  mkdir -p "$(dirname "$1")"
  exec 9>"$1.lock"
  flock 9
  if [ ! -f "$1/.prepared-1" ]; then
    rm -rf "$1"
    # Each step says when it fails: under set -e a failure here ended a
    # test at once, with no word of what had failed.
    WINEPREFIX=$1 wineboot -i >"$1.log" 2>&1 ||
      { echo "wine-run: wineboot could not make the prefix $1 (see $1.log)" >&2; return 1; }
    for face in "MS Shell Dlg" "MS Shell Dlg 2"; do
      WINEPREFIX=$1 wine reg add \
        'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "$face" /d "Noto Sans CJK SC" /f >>"$1.log" 2>&1 ||
        { echo "wine-run: the font of $face could not be set in $1 (see $1.log)" >&2; return 1; }
    done
    WINEPREFIX=$1 wineserver -w
    touch "$1/.prepared-1"
  fi
  flock -u 9
  exec 9>&-
}

wine_prefix_copy() {
  cp -al "$1" "$2" || return 1
  for reg in "$2"/*.reg; do
    rm -f "$reg"
    cp -p "$1/$(basename "$reg")" "$reg" || return 1
  done
  wine_prefix_unshare "$2"
}

# A wineserver is found by the device and inode of its prefix's folder. A new
# folder may get the inode of a removed one whose wineserver still runs (its
# programs outlived their test): the new prefix would share that server, its
# named objects (a server's single-instance event) and its sockets. No server
# can be ours yet, so one that answers is ended.
wine_prefix_unshare() {
  key=$(printf 'server-%s-%x' "$(stat -c %D "$1")" "$(stat -c %i "$1")") || return 1
  for socket in /tmp/.wine-"$(id -u)"/"$key"/socket /tmp/wine-*/"$key"/socket; do
    [ -S "$socket" ] || continue
    echo "wine: an earlier wineserver answers for the new prefix $1 ($socket); ending it" >&2
    wine_prefix_stop "$1"
  done
}

wine_prefix_stop() {
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 wineserver -w 2>/dev/null || true
}
