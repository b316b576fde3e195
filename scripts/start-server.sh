#!/usr/bin/env bash
# The start command: installs what is missing (asking sudo for that alone),
# builds both programs into build/ and starts TesselServer as the user who
# typed it.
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
exec build/server/TesselServer
