#!/bin/bash
# The Windows downloads under Wine (run by tests/wine-run --script, which
# sets up the namespace, prefix and screen). cpack makes the zip and the
# installer from the build, as a user of the README would; the zip holds both
# programs and the read-me; a silent install puts the programs under Program
# Files, their Start-menu entries and the entry in the installed programs in
# place; both programs start from their entries and show their windows; the
# uninstaller refuses while one runs and changes nothing; a silent uninstall
# then removes all the install added.
#
# Wine 8.0's netsh is a stub: it takes any command, changes nothing, prints
# nothing and returns 0; its one trace is a "fixme:netsh:wmain stub" line
# naming its arguments. So the firewall rule is judged by what the installer
# hands netsh, read from those lines, and the install must still succeed when
# netsh cannot run at all (removed from the prefix at the end).
#
#   installer.sh CPackConfig.cmake
set -u
config=$1
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"

# True once no window is named $1, within $2 seconds.
wait_no_window() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    [ -z "$(x_search --name "$1")" ] && return 0
    sleep 0.2
  done
  return 1
}

# The arguments netsh's stub was called with, one call a line (stderr of a run
# with WINEDEBUG=-all,fixme+netsh), without the program's own path.
netsh_calls() { sed -n 's/^[0-9a-f]*:fixme:netsh:wmain stub: L"[^"]*" //p' "$1"; }

# The prefix's files, the uninstaller's copy in Temp left out: like NSIS on
# Windows, it runs from there and is deleted at the next restart.
prefix_tree() { (cd "$WINEPREFIX/drive_c" && find . | grep -v '/Temp/~nsu[^/]*\.tmp' | sort); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine's shell would also put the shortcuts into the host's own desktop menu.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};winemenubuilder.exe=d"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$config")
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $config"
top=Tessel-$version-win64
pkg=$work/pkg
(cd "$work" && cpack --config "$config" -B "$pkg") >"$work/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(tail -n 5 "$work/cpack.log")"
made=$(cd "$pkg" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
[ "$made" = "$top-setup.exe"$'\n'"$top.zip" ] || fail "cpack made: $made"
zip=$pkg/$top.zip setup=$pkg/$top-setup.exe
echo "made $top.zip and $top-setup.exe"

# --- the zip: one folder with the two programs and the read-me
held=$(unzip -Z1 "$zip" | sort)
[ "$held" = "$top/README.txt"$'\n'"$top/TesselClient.exe"$'\n'"$top/TesselServer.exe" ] ||
  fail "the zip holds: $held"
unzip -q "$zip" -d "$work/zip" || fail "the zip does not unpack"
readme=$work/zip/$top/README.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt has no UTF-8 byte order mark"
! grep -qv $'\r$' "$readme" || fail "README.txt has lines without CRLF"
for word in 8888 防火墙 firewall "$top-setup.exe"; do
  grep -qF "$word" "$readme" || fail "README.txt does not mention $word"
done

# --- the silent install
c=$WINEPREFIX/drive_c
dir="$c/Program Files/Tessel"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessel'
declare -A NAME=([TesselServer]=小型网络Tessel服务端软件 [TesselClient]=小型网络Tessel客户端)
rule='L"name=Tessel server (TCP 8888)"'
delete_rule="L\"advfirewall\" L\"firewall\" L\"delete\" L\"rule\" $rule"
add_rule="L\"advfirewall\" L\"firewall\" L\"add\" L\"rule\" $rule L\"dir=in\" L\"action=allow\""
add_rule+=' L"program=C:\\Program Files\\Tessel\\TesselServer.exe" L"protocol=TCP" L"localport=8888" L"remoteip=localsubnet"'

prefix_tree >"$work/before.txt"
WINEDEBUG=-all,fixme+netsh wine "$setup" /S 2>"$work/install.err" || fail "the silent install ended with status $?"
for program in TesselServer TesselClient; do
  [ -f "$dir/$program.exe" ] || fail "Program Files\\Tessel\\$program.exe is not installed"
  cmp "$dir/$program.exe" "$work/zip/$top/$program.exe" >&2 || fail "the installed $program.exe is not the zip's"
  lnk=$menu/${NAME[$program]}.lnk
  [ -f "$lnk" ] || fail "no Start-menu entry ${NAME[$program]}.lnk"
  # The icon location (flag 0x40) is the program's: the link's one UTF-16
  # full path (the target sits in its ANSI link info).
  flags=$(od -An -tu1 -j20 -N1 "$lnk")
  (((flags & 0x40) != 0)) && strings -el "$lnk" | grep -qF "C:\\Program Files\\Tessel\\$program.exe" ||
    fail "${NAME[$program]}.lnk does not take its icon from $program.exe"
done
[ -f "$dir/Uninstall.exe" ] || fail "no Uninstall.exe"

reg=$(wine reg query "$key" 2>&1 | tr -d '\r') || fail "no uninstall entry $key: $reg"
value() { sed -n "s/^    $1    REG_[A-Z_]*    //p" <<<"$reg"; }
total=$(cat "$dir"/* | wc -c)
while read -r name expected; do
  [ "$(value "$name")" = "$expected" ] || fail "$name is \"$(value "$name")\", expected \"$expected\""
done <<EOF
DisplayName Tessel
DisplayVersion $version
Publisher Tessel developers
DisplayIcon C:\\Program Files\\Tessel\\TesselServer.exe,0
InstallLocation C:\\Program Files\\Tessel
UninstallString "C:\\Program Files\\Tessel\\Uninstall.exe"
QuietUninstallString "C:\\Program Files\\Tessel\\Uninstall.exe" /S
NoModify 0x1
NoRepair 0x1
EstimatedSize $(printf '0x%x' $((total / 1024)))
EOF
calls=$(netsh_calls "$work/install.err")
[ "$calls" = "$delete_rule"$'\n'"$add_rule" ] || fail "the installer ran netsh with:"$'\n'"${calls:-nothing}"
echo "installed: files, Start-menu entries, uninstall entry, netsh add rule"
prefix_tree >"$work/installed.txt"

# --- both programs start from their Start-menu entries
for program in TesselServer TesselClient; do
  wine start "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\${NAME[$program]}.lnk" ||
    fail "the Start-menu entry ${NAME[$program]} does not start"
  win=$(wait_window "^${NAME[$program]}\$" 90) ||
    fail "no window «${NAME[$program]}»; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | sort -u | tr '\n' ' ')"
  icons=$(xprop -id "$win" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
  [[ "$icons" == *"(16 x 16)"* && "$icons" == *"(32 x 32)"* ]] || fail "window «${NAME[$program]}» has no icon: ${icons:-none}"
  echo "$program window $win"
done

# --- while they run, the uninstaller refuses and changes nothing. NSIS's
# uninstaller runs a copy of itself from Temp and returns at once; `_?=` runs
# it in place, so that its status is seen. NSIS takes `_?=` only unquoted and
# last, which wine's quoting of an argument with spaces would break: hence a
# batch file.
bat=$work/uninstall.bat
printf '@"C:\\Program Files\\Tessel\\Uninstall.exe" /S _?=C:\\Program Files\\Tessel\r\n@exit /b %%errorlevel%%\r\n' >"$bat"
wine cmd /c "Z:${bat//\//\\}"
status=$?
[ $status -eq 2 ] || fail "the uninstaller, with both programs running, ended with status $status, expected 2"
prefix_tree | diff "$work/installed.txt" - >"$work/refused.diff" ||
  fail "the refused uninstall changed files:"$'\n'"$(cat "$work/refused.diff")"
wine reg query "$key" >/dev/null 2>&1 || fail "the refused uninstall removed the uninstall entry"
echo "uninstall refused while the programs run"

# The close request a close box sends (WM_CLOSE): without a window manager
# there is no close box.
wine taskkill /IM TesselServer.exe /IM TesselClient.exe >/dev/null || fail "taskkill failed"
wait_no_window '^小型网络Tessel(服务端软件|客户端)$' 30 || fail "a program's window did not close"

# --- the silent uninstall, as the installed-programs list runs it. Its copy
# in Temp has ended when the last process of the prefix has.
WINEDEBUG=-all,fixme+netsh wine "C:\\Program Files\\Tessel\\Uninstall.exe" /S 2>"$work/uninstall.err" ||
  fail "the silent uninstall ended with status $?"
timeout 120 wineserver -w || fail "Wine's processes did not end after the uninstall"
[ ! -e "$dir" ] || fail "Program Files\\Tessel is still there: $(ls "$dir")"
for program in TesselServer TesselClient; do
  [ ! -e "$menu/${NAME[$program]}.lnk" ] || fail "the Start-menu entry ${NAME[$program]} is still there"
done
# The wineserver, now ended, has written the registry out.
! grep -qi '^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Tessel\]' "$WINEPREFIX/system.reg" ||
  fail "the uninstall entry is still in the registry"
calls=$(netsh_calls "$work/uninstall.err")
[ "$calls" = "$delete_rule" ] || fail "the uninstaller ran netsh with:"$'\n'"${calls:-nothing}"
prefix_tree | diff "$work/before.txt" - >"$work/left.diff" ||
  fail "the uninstall left the files as:"$'\n'"$(cat "$work/left.diff")"
echo "uninstalled: files, folder, Start-menu entries, uninstall entry, netsh delete rule"

# --- where netsh cannot run, the install still succeeds (the firewall then
# asks on the server's first start). The prefix's netsh.exe is a hard link:
# the template keeps its own.
rm "$c/windows/system32/netsh.exe" || fail "could not remove netsh.exe"
WINEDEBUG=-all,fixme+netsh wine "$setup" /S 2>"$work/install-no-netsh.err" ||
  fail "without netsh the install ended with status $?"
[ -z "$(netsh_calls "$work/install-no-netsh.err")" ] || fail "netsh ran although it was removed"
[ -f "$dir/TesselServer.exe" ] && [ -f "$menu/${NAME[TesselServer]}.lnk" ] || fail "without netsh the install is incomplete"
echo "installed without netsh"
