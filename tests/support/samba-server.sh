#!/usr/bin/env bash
# A Samba server on 127.0.0.1 for the network tests, with a configuration of
# its own in FOLDER (nothing of the system's Samba is used or changed):
#   data   guest, writable         priv   user "bvuser", password "Secret1"
#   data$  guest, hidden
# usage: samba-server.sh start FOLDER | stop FOLDER
# libsmbclient's helpers find a server on the standard port only, so it
# listens on 445; callers hold a lock so that only one runs at a time.
set -euo pipefail
action=$1
folder=$2
smbd=$(command -v smbd || echo /usr/sbin/smbd)
dcerpcd=/usr/libexec/samba/samba-dcerpcd

stop() {
    for name in smbd dcerpcd; do
        if [[ -f $folder/$name.pid ]]; then
            pid=$(cat "$folder/$name.pid")
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
            rm -f "$folder/$name.pid"
        fi
    done
}

if [[ $action == stop ]]; then
    stop
    exit 0
fi

mkdir -p "$folder"/{data,priv,hidden,state,lock,cache,pid,log,ncalrpc}
cat >"$folder/smb.conf" <<CONF
[global]
  workgroup = BVTESTGROUP
  netbios name = BVTESTSERVER
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  state directory = $folder/state
  lock directory = $folder/lock
  cache directory = $folder/cache
  pid directory = $folder/pid
  private dir = $folder/state
  ncalrpc dir = $folder/ncalrpc
  log file = $folder/log/%m.log
  passdb backend = tdbsam:$folder/state/passdb.tdb
  username map = $folder/usermap
  map to guest = Bad User
  guest account = nobody
  load printers = no
  disable spoolss = yes
  rpc start on demand helpers = false
  server role = standalone server
[data]
  path = $folder/data
  read only = no
  guest ok = yes
  force user = root
  comment = Guest data
[priv]
  path = $folder/priv
  read only = no
  guest ok = no
  valid users = nobody
  force user = root
  comment = Needs a password
[data\$]
  path = $folder/hidden
  read only = no
  guest ok = yes
  force user = root
  comment = Hidden data
CONF
echo "nobody = bvuser" >"$folder/usermap"
printf 'Secret1\nSecret1\n' | smbpasswd -c "$folder/smb.conf" -s -a nobody >/dev/null
setsid "$smbd" -s "$folder/smb.conf" --foreground --no-process-group </dev/null \
    >"$folder/log/smbd.out" 2>&1 &
echo $! >"$folder/smbd.pid"
setsid "$dcerpcd" -s "$folder/smb.conf" --libexec-rpcds --foreground </dev/null \
    >"$folder/log/dcerpcd.out" 2>&1 &
echo $! >"$folder/dcerpcd.pid"
for _ in $(seq 100); do
    if smbclient -s "$folder/smb.conf" -N -L //127.0.0.1 2>/dev/null | grep -q 'data\$'; then
        exit 0
    fi
    sleep 0.1
done
echo "samba did not start; see $folder/log" >&2
stop
exit 1
