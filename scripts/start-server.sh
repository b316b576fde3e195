#!/usr/bin/env bash
# The start command: installs what is missing, builds both programs into build/ and starts
# TesselServer (as the invoking user when run through sudo).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target TesselServer TesselClient

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "start-server: no display available (DISPLAY and WAYLAND_DISPLAY are empty); start TesselServer from a desktop session"
  exit 1
fi
# Under sudo the window belongs to the user who asked: their display, and the
# single-instance lock in their own runtime folder.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  session=()
  for name in DISPLAY WAYLAND_DISPLAY XAUTHORITY; do
    if [ -n "${!name:-}" ]; then
      session+=("$name=${!name}")
    fi
  done
  runtime=/run/user/$(id -u "$SUDO_USER")
  if [ -d "$runtime" ]; then
    session+=("XDG_RUNTIME_DIR=$runtime")
  fi
  exec sudo -u "$SUDO_USER" -H env "${session[@]}" build/server/TesselServer
fi
exec build/server/TesselServer
