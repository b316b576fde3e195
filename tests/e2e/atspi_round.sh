#!/usr/bin/env bash
# A round done only through assistive technology (AT-SPI), as a screen
# reader's user does it: tools/atspi_round.py finds every control by its
# accessible name, presses it through its action and listens to what the two
# programs announce. The voter's program runs in a Chinese locale, so its
# boxes answer to «确定»; the organiser's in the C locale keeps "OK".
#
# The accessibility bus hangs off a session bus of the test's own, which ends
# with the test. The events heard, in order, stay in the artifacts folder
# (atspi-events.txt).
if [ -z "${E2E_OWN_SESSION_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || {
    echo "FAIL: dbus-run-session is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
  E2E_OWN_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FIRST=Tea
SECOND=Coffee
ATSPI_ROUND=$(dirname "${BASH_SOURCE[0]}")/tools/atspi_round.py

e2e_need /usr/bin/python3 dbus-send
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  e2e_fail "python3-pyatspi is not installed (scripts/install-deps.sh installs it)"
e2e_start_x

# As a screen reader does when it starts: assistive technology is wanted.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
  >"$E2E_ARTIFACTS/a11y-bus.log" 2>&1 || e2e_fail "the accessibility bus did not start (see a11y-bus.log)"

e2e_launch server "$(e2e_session organiser)" "$E2E_SERVER"
e2e_window server 小型网络Tessel服务端软件 >/dev/null || exit 1
E2E_WRAP=(env LANG=C.UTF-8 LANGUAGE=zh_CN)
e2e_launch voter "$(e2e_session voter)" "$E2E_CLIENT"
E2E_WRAP=()
e2e_window voter 小型网络Tessel客户端 >/dev/null || exit 1

timeout 150 /usr/bin/python3 "$ATSPI_ROUND" "$E2E_ARTIFACTS/atspi-events.txt" "$FIRST" "$SECOND" OK 确定 \
  >"$E2E_ARTIFACTS/atspi-round.log" 2>&1 ||
  e2e_fail "$(grep '^FAIL' "$E2E_ARTIFACTS/atspi-round.log" | head -n 1) (see atspi-events.txt, atspi-round.log)"
e2e_expect_alive server voter
e2e_pass
