#!/usr/bin/env bash
# A loopback Firebird server for the tests of a server store, run from DIR/firebird.
#   firebird.sh start DIR | firebird.sh stop DIR
# The server is Debian's `firebird` binary, never the package's system service: it reads
# DIR/firebird/firebird.conf (FIREBIRD), keeps its lock files in DIR/firebird/lock
# (FIREBIRD_LOCK), checks logins against its own security database, and may open only
# files under DIR/firebird. It listens on 127.0.0.1:QB_FB_PORT in Super mode (a store it
# has open cannot be opened embedded meanwhile) and accepts only encrypted connections.
# SYSDBA's password QB_FB_PASSWORD is made for each start. Stores go into QB_FB_STORES.
# QB_FB_WIRECRYPT in the environment overrides the server's WireCrypt (Required).
# The engine's own log is always the package's file under /var/log/firebird.
set -euo pipefail
cmd=${1:?usage: firebird.sh start|stop DIR}
dir=${2:?usage: firebird.sh start|stop DIR}
mkdir -p "$dir" && dir=$(cd "$dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
base=$dir/firebird
lib=$(ls -d /usr/lib/*/firebird/3.0 2>/dev/null | head -n1)

# Debian's 3.0.11 ignores SIGTERM for its whole life after about one start in eight (a
# race while its signal thread starts), so TERM gets a bounded wait and then KILL.
stop() {
  [ -f "$base/firebird.pid" ] || return 0
  local pid
  pid=$(cat "$base/firebird.pid")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -f "$base/firebird.pid"
}

if [ "$cmd" = stop ]; then stop; exit 0; fi
[ "$cmd" = start ] || { echo "usage: firebird.sh start|stop DIR" >&2; exit 2; }
command -v firebird >/dev/null || PATH=$PATH:/usr/sbin
command -v firebird >/dev/null || { echo "firebird.sh: no firebird server (package firebird3.0-server)" >&2; exit 1; }

# The server must not inherit the caller's descriptors (ctest's pipes, a test's sockets).
for fd in $(ls /proc/$$/fd); do
  if [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
done
port=$("$here/freeport")
password=$(openssl rand -hex 12)
rm -rf "$base"
mkdir -p "$base/intl" "$base/lock" "$base/stores"
# The engine refuses a linked charset module: real copies.
cp "$lib/intl/libfbintl.so" "$base/intl/"
cp -L "$lib/intl/fbintl.conf" "$base/intl/"
cat > "$base/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $base/security3.fdb
DatabaseAccess = Restrict $base
ServerMode = Super
WireCrypt = ${QB_FB_WIRECRYPT:-Required}
AuthServer = Srp
UserManager = Srp
EOF
export FIREBIRD=$base FIREBIRD_LOCK=$base/lock

# The security database, made by the embedded engine before the server runs.
isql-fb -q -user SYSDBA >"$base/security.log" 2>&1 <<EOF || { cat "$base/security.log" >&2; exit 1; }
create database '$base/security3.fdb';
create or alter user SYSDBA password '$password' using plugin Srp;
commit;
EOF

# The server must not hold the caller's output open (ctest waits for it).
setsid firebird </dev/null >"$base/firebird.out" 2>&1 &
echo $! > "$base/firebird.pid"
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$(cat "$base/firebird.pid")" 2>/dev/null || break
  sleep 0.02
done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || {
  echo "firebird did not start" >&2
  cat "$base/firebird.out" >&2
  stop
  exit 1
}

cat >> "$dir/servers.env" <<EOF
QB_FB_HOST=127.0.0.1
QB_FB_PORT=$port
QB_FB_USER=SYSDBA
QB_FB_PASSWORD=$password
QB_FB_STORES=$base/stores
EOF
