# Mixed rooms on the test LAN (tests/lan/lan.sh): some machines run the
# Windows programs under Wine, the others the Linux programs. Sourced first
# by the mixed tests, with their arguments: it brings in the LAN, the
# harness (tests/e2e/lib.sh), the round and departure steps and
# tests/wine/e2e.sh. The scripts get the .exe files as --server and
# --client (they run from the Windows build) and the Linux programs of the
# plain build by the environment (TESSEL_LINUX_SERVER, TESSEL_LINUX_CLIENT).
#
#   MIXED_WINDOWS[<machine>]=1        that machine runs Windows
#   mixed_launch <name> <session> <program>
#                                     a ROUND_LAUNCH: on the machine of that
#                                     name, the program of that role ($E2E_SERVER
#                                     or $E2E_CLIENT) for the machine's system

mixed_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$mixed_here/../lan/lan.sh"
lan_own_x_sockets "$@"
source "$mixed_here/../e2e/lib.sh"
source "$mixed_here/../e2e/round_steps.sh"
source "$mixed_here/../e2e/departure_steps.sh"
source "$mixed_here/e2e.sh"

declare -A MIXED_WINDOWS=()
for linux in "${TESSEL_LINUX_SERVER:-}" "${TESSEL_LINUX_CLIENT:-}"; do
  [ -x "$linux" ] || e2e_fail "no Linux program \"$linux\": build the plain preset first" \
    "(scripts/test-all.sh builds it before the Windows one)"
done

mixed_launch() {
  local name=$1 session=$2 program=$3
  local E2E_WRAP=(nsenter --target "${LAN_PID[$name]}" --net --)
  if [ -n "${MIXED_WINDOWS[$name]:-}" ]; then
    wine_e2e_launch "$name" "$session" "$program"
    return
  fi
  case $program in
    "$E2E_SERVER") program=$TESSEL_LINUX_SERVER ;;
    "$E2E_CLIENT") program=$TESSEL_LINUX_CLIENT ;;
  esac
  e2e_launch "$name" "$session" "$program"
}

# The system a machine runs, for the log.
mixed_system() { [ -n "${MIXED_WINDOWS[$1]:-}" ] && echo Windows || echo Linux; }
