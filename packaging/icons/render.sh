#!/usr/bin/env bash
# Draws the program icons from the SVG sources here into the resource folders
# (needs rsvg-convert from librsvg2-bin). Run it after changing an SVG.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# render <name> <resource id> <folder>: <name>-small.svg, with less detail,
# for the two smallest sizes; <name>.svg for the others.
render() {
  local name=$1 id=$2 out=$3 size svg
  mkdir -p "$out"
  for size in 16 24 32 48 64 128 256; do
    svg=$name.svg
    [ "$size" -le 24 ] && svg=$name-small.svg
    rsvg-convert -w "$size" -h "$size" -o "$out/$id-$size.png" "$here/$svg"
  done
}
render server 133 "$root/server/resources/icons"
render client 131 "$root/client/resources/icons"
