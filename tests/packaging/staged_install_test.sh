#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR with prefix /usr and checks that exactly the
# expected files arrive, that the menu entry and the AppStream metadata pass their validators,
# and that the icon each names is installed.
#   staged_install_test.sh <build dir> <with window: ON|OFF>
set -euo pipefail
build=$1 with_window=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >"$stage.log" 2>&1 || { cat "$stage.log" >&2; rm -f "$stage.log"; fail "cmake --install"; }
rm -f "$stage.log"

expected=(
  usr/bin/corvane-cli
  usr/share/bash-completion/completions/corvane-cli
  usr/share/man/man1/corvane-cli.1.gz
)
if [ "$with_window" = ON ]; then
  expected+=(
    usr/bin/corvane
    usr/share/applications/dev.corvane.Corvane.desktop
    usr/share/icons/hicolor/128x128/apps/dev.corvane.Corvane.png
    usr/share/icons/hicolor/256x256/apps/dev.corvane.Corvane.png
    usr/share/icons/hicolor/32x32/apps/dev.corvane.Corvane.png
    usr/share/icons/hicolor/scalable/apps/dev.corvane.Corvane.svg
    usr/share/metainfo/dev.corvane.Corvane.metainfo.xml
  )
fi
got=$(cd "$stage" && find . -not -type d | sed 's|^\./||' | LC_ALL=C sort)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "installed files differ from the list:$(diff <(echo "$want") <(echo "$got") | sed 's/^/\n  /')"

for program in usr/bin/corvane-cli usr/bin/corvane; do
  [ -e "$stage/$program" ] || continue
  [ -x "$stage/$program" ] || fail "$program is not executable"
done
"$stage/usr/bin/corvane-cli" --version | grep -qx "corvane-cli [0-9][0-9.]*" || fail "corvane-cli --version"
zcat "$stage/usr/share/man/man1/corvane-cli.1.gz" | grep -q '^\.TH CORVANE\\-CLI 1' || fail "manual page header"

if [ "$with_window" = ON ]; then
  desktop-file-validate "$stage/usr/share/applications/dev.corvane.Corvane.desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$stage/usr/share/metainfo/dev.corvane.Corvane.metainfo.xml" || fail "appstreamcli validate"
  # The menu entry, the window and the settings folder share one identifier.
  entry=$stage/usr/share/applications/dev.corvane.Corvane.desktop
  for line in Exec=corvane Icon=dev.corvane.Corvane StartupWMClass=dev.corvane.Corvane; do
    grep -qx "$line" "$entry" || fail "the menu entry lacks $line"
  done
  for size in 32 128 256; do
    got_size=$(identify -format '%wx%h' "$stage/usr/share/icons/hicolor/${size}x${size}/apps/dev.corvane.Corvane.png")
    [ "$got_size" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got_size"
  done
fi
echo "staged install holds the ${#expected[@]} expected files"
