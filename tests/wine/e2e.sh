# The Windows programs in the whole-program harness (tests/e2e/lib.sh), sourced
# after it: each program runs under Wine in a prefix and wineserver of its own
# (tests/wine/prefix.sh), so each is a user or a machine of its own, and the
# wineserver holding its sockets starts where the program starts (on a test
# LAN machine, in that machine's namespace).
#
#   wine_e2e_launch <name> <session> <program.exe>
#                  e2e_launch under Wine in the prefix of that name; keeps a
#                  caller's E2E_WRAP (a LAN machine's nsenter) in front
#
# Under tests/wine-run the prefixes go with its run; elsewhere (the LAN tests
# of the Linux build) the template is TESSEL_WINE_TEMPLATE, prepared here.
source "$(dirname "${BASH_SOURCE[0]}")/prefix.sh"
wine_env
e2e_need wine wineserver xprop

# Wine's glyphs are thin: the recogniser reads a Windows program's window
# (its class is the .exe's name) enlarged four times and in grey, where the
# threshold would break their strokes. A message box's smaller text reads
# better at twice; waiting reads try each in turn.
e2e_read_style() {
  xprop -id "$1" WM_CLASS 2>/dev/null | grep -qi '\.exe"' || return 0
  E2E_SCALE=4
  E2E_SCALES=(4 2 3)
  E2E_THRESHOLD=
}

WINE_E2E_RUN=${TESSEL_WINE_RUN:-}
WINE_E2E_OWN_RUN=
WINE_E2E_PREFIXES=()
[ -n "${TESSEL_WINE_TEMPLATE:-}" ] || e2e_fail "TESSEL_WINE_TEMPLATE names no Wine template"
if [ -z "$WINE_E2E_RUN" ]; then
  wine_prepare "$TESSEL_WINE_TEMPLATE" || e2e_fail "could not prepare the Wine template"
  # Beside the template: its files are hard-linked, so on the same file system.
  WINE_E2E_RUN=$(mktemp -d "$(dirname "$TESSEL_WINE_TEMPLATE")/wine-e2e.XXXXXX") ||
    e2e_fail "no folder for the Wine prefixes"
  WINE_E2E_OWN_RUN=1
fi

wine_e2e_launch() {
  local prefix=$WINE_E2E_RUN/prefix-$1
  if [ ! -d "$prefix" ]; then
    wine_prefix_copy "$TESSEL_WINE_TEMPLATE" "$prefix" || e2e_fail "could not make the Wine prefix of $1"
    WINE_E2E_PREFIXES+=("$prefix")
  fi
  local E2E_WRAP=("${E2E_WRAP[@]}" env WINEPREFIX="$prefix" wine)
  e2e_launch "$@"
}

wine_e2e_cleanup() {
  local prefix
  for prefix in "${WINE_E2E_PREFIXES[@]}"; do wine_prefix_stop "$prefix"; done
  [ -z "$WINE_E2E_OWN_RUN" ] || rm -rf "$WINE_E2E_RUN"
}
E2E_EXIT_HOOKS+=(wine_e2e_cleanup)
