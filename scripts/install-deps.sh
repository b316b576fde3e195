#!/usr/bin/env bash
# Installs what building and testing Tessel needs on Debian 12. Safe to run
# again: it only asks apt for what is missing, without questions. Only that
# install runs as root: directly when the caller is root, else through sudo.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev  # the llvm runtime holds libFuzzer
  clang-format                        # the format check
  qt6-base-dev libgl-dev              # Qt 6 Widgets
  libxcb1-dev                         # a modal window takes the keyboard back
  googletest libgtest-dev             # GoogleTest and its CMake package
  fonts-noto-cjk                      # the Chinese texts
  fonts-noto-color-emoji              # emoji and symbols in item names
  xvfb xdotool x11-utils imagemagick  # whole-program tests without a display
  python3-xlib                        # the benchmark times the window through X events
  tesseract-ocr tesseract-ocr-chi-sim tcpdump libx11-dev  # their screen and wire checks
  openbox                             # one round under a window manager
  xclip                               # the clipboard read back
  at-spi2-core python3-pyatspi dbus-daemon dbus-bin  # a round through assistive technology
  orca speech-dispatcher espeak-ng speech-dispatcher-espeak-ng # a round heard through the screen reader
  pulseaudio pulseaudio-utils locales # its speech in Mandarin, played in real time into a null sink
  qt6-translations-l10n               # Qt's own texts in the user's language
  desktop-file-utils                  # the package test validates the .desktop files
  lintian appstream                   # the package test checks it as Debian does
  iproute2 util-linux                 # network namespaces (ip, unshare)
  nftables vde-switch vde-wirefilter  # loss, stalls and delay on the test LAN's wires
  file dpkg-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64  # the Windows programs (windows preset)
  wine64 wine fonts-wine                                # their tests under Wine
  nsis unzip                                            # the Windows installer (cpack), the zip's test
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]}), or install sudo, then run this again"
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
