#!/usr/bin/env bash
# Installing Tessel: `cmake --install` lays out both programs, their desktop
# entries, icons, manual pages and AppStream metainfo; the programs start from
# the installed tree; CPack builds tessel_<version>_<arch>.deb with the
# run-time dependencies a fresh Debian needs (Qt 6 with its window system
# plugin, a CJK font), and the package passes lintian and AppStream's checks.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ -n "$E2E_BUILD" ] || e2e_fail "--build is required"
e2e_need desktop-file-validate dpkg-deb cpack identify lintian appstreamcli

SIZES=(16 24 32 48 64 128 256)
declare -A NAME=([TesselServer]=小型网络Tessel服务端软件 [TesselClient]=小型网络Tessel客户端)
declare -A ENTRY=([TesselServer]=tessel-server [TesselClient]=tessel-client)
# Entry fields that must be there in English and Chinese, and search words.
LOCALISED=(GenericName 'GenericName[zh_CN]' Comment 'Comment[zh_CN]')
KEYWORDS=(投票 vote poll)

# Value of <key> in the [Desktop Entry] group of a .desktop file.
desktop_value() { sed -n "/^\[Desktop Entry\]/,/^\[/{s/^$2=//p}" "$1"; }

# --- the install tree
root=$E2E_TMP/root
cmake --install "$E2E_BUILD" --prefix "$root/usr" >"$E2E_ARTIFACTS/install.log" 2>&1 ||
  e2e_fail "cmake --install failed (see install.log)"
for program in TesselServer TesselClient; do
  [ -x "$root/usr/bin/$program" ] || e2e_fail "usr/bin/$program is not installed"
  entry=$root/usr/share/applications/${ENTRY[$program]}.desktop
  [ -f "$entry" ] || e2e_fail "${entry#$root/} is not installed"
  desktop-file-validate "$entry" >"$E2E_ARTIFACTS/validate-${ENTRY[$program]}.log" 2>&1 ||
    e2e_fail "${entry#$root/} is not valid: $(cat "$E2E_ARTIFACTS/validate-${ENTRY[$program]}.log")"
  [ "$(desktop_value "$entry" Name)" = "${NAME[$program]}" ] ||
    e2e_fail "${entry#$root/}: Name=$(desktop_value "$entry" Name)"
  [ "$(desktop_value "$entry" Exec)" = "$program" ] ||
    e2e_fail "${entry#$root/}: Exec=$(desktop_value "$entry" Exec)"
  [ "$(desktop_value "$entry" Type)" = Application ] || e2e_fail "${entry#$root/}: not an application"
  for key in "${LOCALISED[@]}"; do
    [ -n "$(desktop_value "$entry" "$(sed 's/[][]/\\&/g' <<<"$key")")" ] || e2e_fail "${entry#$root/} has no $key"
  done
  words=$(desktop_value "$entry" 'Keywords\(\[[^]]*\]\)\?' | tr ';' '\n')
  for word in "${KEYWORDS[@]}"; do
    grep -qxF "$word" <<<"$words" || e2e_fail "${entry#$root/}: no keyword $word"
  done
  icon=$(desktop_value "$entry" Icon)
  for size in "${SIZES[@]}"; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || e2e_fail "icon ${png#$root/} is not installed"
    [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] ||
      e2e_fail "icon ${png#$root/} is $(identify -format '%m %wx%h' "$png")"
  done
done
extra=$(cd "$root" && find . -type f | grep -v -e '^\./usr/bin/Tessel\(Server\|Client\)$' \
  -e '^\./usr/share/applications/tessel-\(server\|client\)\.desktop$' \
  -e '^\./usr/share/icons/hicolor/[0-9]*x[0-9]*/apps/tessel-\(server\|client\)\.png$' \
  -e '^\./usr/share/man/man1/Tessel\(Server\|Client\)\.1\.gz$' \
  -e '^\./usr/share/metainfo/[^/]*\.metainfo\.xml$' \
  -e '^\./usr/share/doc/tessel/\(copyright\|changelog\.gz\)$' -e '^\./usr/share/lintian/overrides/tessel$')
[ -z "$extra" ] || e2e_fail "unexpected files installed: $extra"

# --- both installed programs start (each in its own session) and close
e2e_start_x
for program in TesselServer TesselClient; do
  e2e_launch "$program" "$(e2e_session "$program")" "$root/usr/bin/$program"
  win=$(e2e_window "$program" "${NAME[$program]}") || exit 1
  e2e_expect_icon "$win"
  e2e_shot "installed-$program" >/dev/null
  e2e_close_window "$win"
  e2e_expect_exit "$program" 5 0
done

# --- the Debian package
pkg=$E2E_TMP/pkg
(cd "$E2E_TMP" && cpack --config "$E2E_BUILD/CPackConfig.cmake" -B "$pkg") \
  >"$E2E_ARTIFACTS/cpack.log" 2>&1 || e2e_fail "cpack failed (see cpack.log)"
arch=$(dpkg --print-architecture)
deb=$(find "$pkg" -maxdepth 1 -name '*.deb')
[[ "$(basename "$deb")" =~ ^tessel_[0-9]+\.[0-9]+\.[0-9]+_${arch}\.deb$ ]] ||
  e2e_fail "package file is \"$(basename "$deb")\", expected tessel_<version>_$arch.deb"
dpkg-deb -I "$deb" >"$E2E_ARTIFACTS/deb-info.txt" || e2e_fail "dpkg-deb -I failed"
dpkg-deb -c "$deb" >"$E2E_ARTIFACTS/deb-contents.txt" || e2e_fail "dpkg-deb -c failed"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tessel ] || e2e_fail "Package: $(field Package)"
[ "$(field Architecture)" = "$arch" ] || e2e_fail "Architecture: $(field Architecture)"
[[ "tessel_$(field Version)_$arch.deb" == "$(basename "$deb")" ]] ||
  e2e_fail "Version $(field Version) does not match the file name"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || e2e_fail "Maintainer or Description missing"
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g')
for needed in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins fonts-noto-cjk fonts-noto-color-emoji libc6 libstdc++6; do
  grep -qxF "$needed" <<<"$depends" || e2e_fail "Depends lacks $needed: $(field Depends)"
done
# The package holds exactly the install tree, under /usr.
(cd "$root" && find . -type f | sort) >"$E2E_TMP/tree.txt"
awk '$1 !~ /^d/ { print $6 }' "$E2E_ARTIFACTS/deb-contents.txt" | sort >"$E2E_TMP/deb.txt"
diff "$E2E_TMP/tree.txt" "$E2E_TMP/deb.txt" >"$E2E_ARTIFACTS/deb-vs-tree.diff" ||
  e2e_fail "package contents differ from the install tree (see deb-vs-tree.diff)"

# --- Debian's own checks. lintian with Debian's profile (the target, whatever
# the vendor of the machine running it): an error or a warning fails, and so
# does a hardening tag at any level (lintian files missing fortify or bind-now
# under info). Info and pedantic tags are kept in the log.
lintian --profile debian --display-info --pedantic --fail-on none "$deb" >"$E2E_ARTIFACTS/lintian.txt" 2>&1 ||
  e2e_fail "lintian did not run: $(tail -n 3 "$E2E_ARTIFACTS/lintian.txt")"
failing='^[EW]: '
# Only a build with Debian's hardening flags is judged on them (a sanitizer build goes without).
[ "${TESSEL_HARDENED:-}" = 1 ] && failing+='|^[A-Z]: [^ ]+ hardening-'
tags=$(grep -E "$failing" "$E2E_ARTIFACTS/lintian.txt")
[ -z "$tags" ] || e2e_fail "lintian on $(basename "$deb"):"$'\n'"$tags"
# AppStream, on the package's own tree: every issue short of a pedantic hint
# fails, among them a launchable that names no desktop entry in the package.
unpacked=$E2E_TMP/unpacked
dpkg-deb -x "$deb" "$unpacked" || e2e_fail "dpkg-deb -x failed"
appstreamcli validate-tree --strict --pedantic --explain --no-net "$unpacked" \
  >"$E2E_ARTIFACTS/appstream.txt" 2>&1 || e2e_fail "appstreamcli validate-tree:"$'\n'"$(cat "$E2E_ARTIFACTS/appstream.txt")"
for program in TesselServer TesselClient; do
  metainfo=$(grep -l "<launchable type=\"desktop-id\">${ENTRY[$program]}.desktop</launchable>" \
    "$unpacked"/usr/share/metainfo/*.metainfo.xml) || e2e_fail "no metainfo launches ${ENTRY[$program]}.desktop"
  grep -q "<binary>$program</binary>" "$metainfo" || e2e_fail "${metainfo#$unpacked/} does not provide $program"
  for lang in '' ' xml:lang="zh-CN"'; do
    grep -q "<summary$lang>" "$metainfo" || e2e_fail "${metainfo#$unpacked/} has no <summary$lang>"
  done
  # Its screenshots are the README's.
  shots=$(sed -n 's|.*<image>.*/\([^/]*\)</image>.*|\1|p' "$metainfo")
  [ -n "$shots" ] || e2e_fail "${metainfo#$unpacked/} shows no screenshot"
  for shot in $shots; do
    [ -f "$(dirname "${BASH_SOURCE[0]}")/../../docs/screenshots/$shot" ] ||
      e2e_fail "${metainfo#$unpacked/} shows $shot, which docs/screenshots/ does not have"
  done
done
e2e_pass
