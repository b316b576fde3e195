# A test LAN of machines, sourced by tests that run the programs on separate
# hosts. Each machine is a network namespace of its own, held open by a
# sleeping process, joined by a veth pair to a bridge in the test's own
# namespace (made by tests/netns-run, so nothing here touches the host's
# network). Inside a machine its LAN interface is eth0, a second network's
# is eth1.
#
#   lan_init                          the LAN 10.77.0.0/24 (bridge lan0)
#   lan_machine <name> <address>      a machine on it, e.g. 10.77.0.10
#   lan_second_network <name> <address>
#                                     also on 10.78.0.0/24 (bridge lan1), with
#                                     its default route there
#   lan_run <name> <command...>       runs a command on that machine
#   lan_launch <name> <e2e_launch arguments...>
#                                     e2e_launch (tests/e2e/lib.sh) on it
#   lan_launch_own <name> <session> <program>
#                                     the same on the machine of that name
#   lan_link_down|lan_link_up <name>  pulls or plugs its LAN cable at the
#                                     bridge: no FIN, no reset, its frames vanish
#   lan_blackhole|lan_unblackhole <name>
#                                     the machine drops silently every packet it
#                                     would send to another host
#   lan_delay <name> <ms>+<jitter ms> every frame to and from the machine is
#                                     delayed on the wire (vde2's wirefilter)
#   lan_loss <name> <percent>         that share of its frames vanishes at its
#                                     bridge port, each way (nftables)
#   lan_stall|lan_unstall <name>      every frame of its link vanishes at the
#                                     port, as in a dead spot, then flows again
#   lan_cleanup                       ends the machines (also on exit of e2e tests)
#   lan_own_x_sockets "$@"            first thing in a script: runs it again in
#                                     a mount namespace of its own (below)

# nft lives in /usr/sbin, which an ordinary user's PATH lacks on Debian; in
# the test's user namespace it has the capabilities it needs.
case ":$PATH:" in *:/usr/sbin:*) ;; *) PATH=$PATH:/usr/sbin:/sbin ;; esac

LAN_PREFIX=10.77.0
LAN_SECOND_PREFIX=10.78.0
declare -A LAN_PID=()  # machine -> process holding its namespace
LAN_ID=0
declare -A LAN_IF=()   # machine -> its LAN cable's end on the bridge
LAN_WIRES=()           # folders of the delayed wires' switches (lan_delay)

# The machines reach the test's X server through its socket file under
# /tmp/.X11-unix (its abstract socket exists only in the test's own network
# namespace). Another X server on this host, in another namespace, could take
# that file over; a private folder in a mount namespace of the test's own keeps
# the file ours and leaves theirs alone.
lan_own_x_sockets() {
  if [ -z "${LAN_OWN_MOUNTS:-}" ]; then
    LAN_OWN_MOUNTS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
  fi
  mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tessel-x11 /tmp/.X11-unix ||
    lan_fail "cannot make a private folder for the X server's socket"
}

lan_fail() {
  if declare -F e2e_fail >/dev/null; then e2e_fail "$@"; fi
  echo "FAIL: $*" >&2
  exit 1
}

# Every function that runs ip in the test's own namespace calls this first:
# that namespace must be one tests/netns-run made, never the one the test
# started in, so no address or route lands on the host's network.
lan_guard() {
  [ -n "${TESSEL_HOST_NETNS:-}" ] && [ "$(readlink /proc/self/ns/net)" != "$TESSEL_HOST_NETNS" ] ||
    lan_fail "the test LAN must run in a network namespace of the test's own (tests/netns-run)"
}

lan_init() {
  lan_guard
  command -v ip >/dev/null && command -v nsenter >/dev/null ||
    lan_fail "ip and nsenter are needed (scripts/install-deps.sh installs them)"
  # A fresh namespace, not one another test has set up already.
  [ "$(ip -o link show | grep -cv ': lo:')" -eq 0 ] ||
    lan_fail "lan_init must run in a fresh network namespace (tests/netns-run)"
  ip link add lan0 type bridge && ip link set lan0 up || lan_fail "cannot make the bridge"
}

# lan_plug <machine> <bridge> <interface in the machine> <address>
lan_plug() {
  local machine=$1 bridge=$2 inside=$3 address=$4
  lan_guard
  LAN_ID=$((LAN_ID + 1))
  local outside=lanv$LAN_ID pid=${LAN_PID[$machine]}
  ip link add "$outside" type veth peer name "lanp$LAN_ID" &&
    ip link set "lanp$LAN_ID" netns "$pid" &&
    ip link set "$outside" master "$bridge" up &&
    lan_run "$machine" ip link set "lanp$LAN_ID" name "$inside" &&
    lan_run "$machine" ip addr add "$address/24" dev "$inside" &&
    lan_run "$machine" ip link set "$inside" up ||
    lan_fail "cannot plug $machine into $bridge"
  [ "$inside" = eth0 ] && LAN_IF[$machine]=$outside
  return 0
}

lan_machine() {
  local name=$1 address=$2
  lan_guard
  # The holder must not keep the test's output open.
  unshare --net sleep infinity </dev/null >/dev/null 2>&1 &
  LAN_PID[$name]=$!
  local i
  for i in $(seq 50); do
    [ "$(readlink "/proc/${LAN_PID[$name]}/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
    sleep 0.1
  done
  [ "$(readlink "/proc/${LAN_PID[$name]}/ns/net")" != "$(readlink /proc/self/ns/net)" ] ||
    lan_fail "machine $name got no network namespace"
  lan_run "$name" ip link set lo up || lan_fail "machine $name: no loopback"
  lan_plug "$name" lan0 eth0 "$address"
}

lan_second_network() {
  local name=$1 address=$2
  lan_guard
  if ! ip link show lan1 >/dev/null 2>&1; then
    ip link add lan1 type bridge && ip link set lan1 up || lan_fail "cannot make the second bridge"
  fi
  lan_plug "$name" lan1 eth1 "$address"
  lan_run "$name" ip route add default via "$LAN_SECOND_PREFIX.1" dev eth1 ||
    lan_fail "machine $name: no default route on the second network"
}

lan_run() {
  local name=$1
  shift
  nsenter --target "${LAN_PID[$name]}" --net -- "$@"
}

lan_launch() {
  local machine=$1
  shift
  local E2E_WRAP=(nsenter --target "${LAN_PID[$machine]}" --net --)
  e2e_launch "$@"
}

# lan_launch_own <name> <session> <program>: e2e_launch on the machine of
# that name (a ROUND_LAUNCH for tests/e2e/round_steps.sh).
lan_launch_own() { lan_launch "$1" "$@"; }

lan_link_down() {
  lan_guard
  ip link set "${LAN_IF[$1]}" down || lan_fail "cannot pull the cable of $1"
}
lan_link_up() {
  lan_guard
  ip link set "${LAN_IF[$1]}" up || lan_fail "cannot plug the cable of $1"
}

# A rule before the main table: local addresses (the local table, rule 0)
# still receive, and nothing is answered.
lan_blackhole() { lan_run "$1" ip rule add priority 100 blackhole || lan_fail "no blackhole on $1"; }
lan_unblackhole() { lan_run "$1" ip rule del priority 100 || lan_fail "blackhole of $1 stays"; }

# Frames vanish on the wire, not in the machine: a drop in its own output
# hook would hand its stack an error, which no real loss does. Each machine
# gets a chain of its own, jumped to from the bridges' forward hook for
# frames in and out of its cable's end.
lan_faults() {
  local name=$1 port=${LAN_IF[$1]}
  shift
  lan_guard
  command -v nft >/dev/null || lan_fail "nft is needed (scripts/install-deps.sh installs nftables)"
  if ! nft list chain bridge lan forward >/dev/null 2>&1; then
    nft add table bridge lan &&
      nft add chain bridge lan forward '{ type filter hook forward priority 0; }' ||
      lan_fail "cannot make the bridges' filter"
  fi
  if ! nft list chain bridge lan "m_$name" >/dev/null 2>&1; then
    nft add chain bridge lan "m_$name" &&
      nft add rule bridge lan forward iifname "$port" jump "m_$name" &&
      nft add rule bridge lan forward oifname "$port" jump "m_$name" ||
      lan_fail "cannot filter the cable of $name"
  fi
  nft flush chain bridge lan "m_$name" && { [ $# -eq 0 ] || nft add rule bridge lan "m_$name" "$@"; } ||
    lan_fail "cannot change the faults of $name's cable"
}
lan_loss() { lan_faults "$1" numgen random mod 100 '<' "$2" drop; }
lan_stall() { lan_faults "$1" drop; }
lan_unstall() { lan_faults "$1"; }

# The machine's cable end moves to a bridge of its own with tap A; wirefilter
# carries frames between A's switch and tap B on the LAN's bridge, delayed
# both ways. The cable end stays the machine's port for lan_faults.
lan_delay() {
  local name=$1 delay=$2 port=${LAN_IF[$1]}
  lan_guard
  command -v vde_switch >/dev/null && command -v wirefilter >/dev/null ||
    lan_fail "vde_switch and wirefilter are needed (scripts/install-deps.sh installs vde2)"
  local dir
  dir=$(mktemp -d) || lan_fail "no folder for $name's wire"
  LAN_WIRES+=("$dir")
  ip link add "lanb$name" type bridge && ip link set "lanb$name" up &&
    ip link set "$port" master "lanb$name" ||
    lan_fail "cannot give $name's cable a bridge of its own"
  vde_switch --daemon --hub --tap "lana$name" --sock "$dir/switch" \
    --pidfile "$dir/switch.pid" </dev/null >"$dir/switch.log" 2>&1 ||
    lan_fail "vde_switch for $name: $(cat "$dir/switch.log")"
  # wirefilter reads commands on its standard input, so it gets one that
  # never ends; the group of this shell is ended by lan_cleanup.
  # shellcheck disable=SC2016
  setsid -f sh -c 'echo $$ >"$0/wire.pid"; sleep infinity | wirefilter -v "$0/switch:tap://$1" -d "$2"' \
    "$dir" "lanz$name" "$delay" </dev/null >"$dir/wire.log" 2>&1
  local i
  for i in $(seq 100); do
    ip link show "lana$name" >/dev/null 2>&1 && ip link show "lanz$name" >/dev/null 2>&1 && break
    sleep 0.05
  done
  ip link set "lana$name" master "lanb$name" up && ip link set "lanz$name" master lan0 up ||
    lan_fail "$name's wire did not come up: $(cat "$dir/switch.log" "$dir/wire.log")"
}

lan_cleanup() {
  local name
  local dir
  for dir in "${LAN_WIRES[@]}"; do
    [ -f "$dir/wire.pid" ] && kill -- "-$(cat "$dir/wire.pid")" 2>/dev/null
    [ -f "$dir/switch.pid" ] && kill "$(cat "$dir/switch.pid")" 2>/dev/null
    rm -rf "$dir"
  done
  LAN_WIRES=()
  for name in "${!LAN_PID[@]}"; do kill -KILL "${LAN_PID[$name]}" 2>/dev/null; done
  for name in "${!LAN_PID[@]}"; do wait "${LAN_PID[$name]}" 2>/dev/null; done
  LAN_PID=()
}
