#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine.
# Runs apt-get only when something is missing, so a second call is quick.
set -euo pipefail
packages=(
    build-essential cmake pkg-config ninja-build clang clang-format ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev libxxhash-dev libacl1-dev libcap-dev
    fuse3 fusefat dosfstools btrfs-progs xfsprogs e2fsprogs
    rsync attr acl util-linux procps
    libxml2-utils
    cron
    qt6-base-dev xvfb xauth xdg-utils shared-mime-info desktop-file-utils
    openbox xdotool x11-utils imagemagick sqlite3
    samba smbclient libsmbclient-dev smbnetfs
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
