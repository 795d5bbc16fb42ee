#!/usr/bin/env bash
# A full backup of many small files to a share of a Samba server on
# 127.0.0.1, side by side with rsync -a into the same share mounted in user
# space: the ratio of the two measures the program's network path.
# Usage: bench/network_share_bench.sh [build/brevanolith]
# BENCH_SMALL_FILES (default 20000) files of 1-8 KiB in BENCH_FOLDERS (200).
set -euo pipefail
source "$(dirname "$0")/bench_support.sh"
exe=$(realpath "${1:-build/brevanolith}")
server=$(realpath "$(dirname "$0")/../tests/support/samba-server.sh")
dir=${BENCH_DIR:-/tmp/bv-net-bench}
small=${BENCH_SMALL_FILES:-20000} folders=${BENCH_FOLDERS:-200} large=0 mib=0
generated_tree 2   # the backup and the rsync copy
# SMB lookups stay on the loopback address.
export HOME="$dir/client"
mkdir -p "$HOME/.smb"
printf '[global]\n disable netbios = yes\n name resolve order = host\n interfaces = 127.0.0.1/8\n bind interfaces only = yes\n' >"$HOME/.smb/smb.conf"
"$server" start "$dir/server"
mnt="$dir/mnt"
cleanup() {
    fusermount -u -z "$mnt" 2>/dev/null || true
    [[ -n ${helper:-} ]] && kill "$helper" 2>/dev/null || true
    "$server" stop "$dir/server"
}
trap cleanup EXIT
warm_cache "$dir/src"

rm -rf "$dir/server/data/backup"
t_bv=$(seconds "$exe" "-s:$src_windows" '-d:\\127.0.0.1\data\backup' -run:invisible)

mkdir -p "$mnt"
printf 'config_update_period 0\nsmb_query_browsers "false"\nuse_libsecret "false"\nstat_workaround_enable_default_entries "false"\nstat_workaround_depth 0\n' >"$dir/smbnetfs.conf"
smbnetfs "$mnt" -f -o "config=$dir/smbnetfs.conf" </dev/null >/dev/null 2>&1 &
helper=$!
for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
rm -rf "$dir/server/data/rsync"
mkdir -p "$mnt/127.0.0.1/data/rsync"
t_rs=$(seconds rsync -a "$dir/src/" "$mnt/127.0.0.1/data/rsync/")

echo "full backup of $small small files to \\\\127.0.0.1\\data:"
echo "  brevanolith ${t_bv}s, rsync -a into the mounted share ${t_rs}s, ratio $(ratio "$t_bv" "$t_rs")"
