#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet: one apt-get update,
# then one apt-get install. Does nothing when every package is already there.
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -q -o DPkg::Lock::Timeout=900
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi
