#!/usr/bin/env bash
# A loopback Exim for the sending tests, from a config generated under DIR/exim.
#   exim.sh start DIR | exim.sh stop DIR
# Port QB_SMTP_PORT offers STARTTLS, port QB_SMTPS_PORT speaks TLS from the first byte.
# AUTH (PLAIN, LOGIN, CRAM-MD5) is offered only inside TLS, and every recipient needs an
# authenticated sender. Each accepted message lands in QB_SMTP_SINK (new/) as one
# maildir file per recipient, with an Envelope-to: header naming that recipient.
set -euo pipefail
cmd=${1:?usage: exim.sh start|stop DIR}
dir=${2:?usage: exim.sh start|stop DIR}
here=$(cd "$(dirname "$0")" && pwd)
base=$dir/exim

stop() {
  if [ -f "$base/exim.pid" ]; then
    pid=$(cat "$base/exim.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$base/exim.pid"
  fi
}

if [ "$cmd" = stop ]; then stop; exit 0; fi
[ "$cmd" = start ] || { echo "usage: exim.sh start|stop DIR" >&2; exit 2; }

user=quill
password='s3cret-Pass'
read -r port tlsport < <("$here/freeport" 2 | paste -sd' ')

mkdir -p "$base/spool" "$base/log" "$base/sink"
printf '%s: %s\n' "$user" "$password" > "$base/passwd"
chmod 0755 "$base"
chmod 0644 "$base/passwd"

cat > "$base/exim.conf" <<EOF
primary_hostname = localhost
exim_user = Debian-exim
exim_group = Debian-exim
keep_environment =
local_interfaces = 127.0.0.1
daemon_smtp_ports = $port : $tlsport
tls_on_connect_ports = $tlsport
tls_advertise_hosts = *
tls_certificate = $dir/tls/cert.pem
tls_privatekey = $dir/tls/key.pem
spool_directory = $base/spool
log_file_path = $base/log/%slog
pid_file_path = $base/exim.pid
host_lookup =
rfc1413_hosts =
rfc1413_query_timeout = 0s
auth_advertise_hosts = \${if def:tls_in_cipher {*}{}}
message_size_limit = 20M
# Deliver every message at once: the tests and the benchmark send many in one session.
smtp_accept_queue_per_connection = 0
smtp_accept_max_per_connection = 0
smtp_accept_max = 50
acl_smtp_rcpt = acl_check_rcpt

begin acl
acl_check_rcpt:
  accept authenticated = *
  deny message = authentication required

begin routers
sink:
  driver = accept
  transport = sink_delivery

begin transports
sink_delivery:
  driver = appendfile
  directory = $base/sink
  maildir_format
  create_directory
  user = Debian-exim
  group = Debian-exim
  mode = 0644
  envelope_to_add
  return_path_add

begin retry
* * F,1m,1m

begin authenticators
plain:
  driver = plaintext
  public_name = PLAIN
  server_prompts = :
  server_condition = \${if eq{\$auth3}{\${lookup{\$auth2}lsearch{$base/passwd}{\$value}fail}}}
  server_set_id = \$auth2
login:
  driver = plaintext
  public_name = LOGIN
  server_prompts = Username:: : Password::
  server_condition = \${if eq{\$auth2}{\${lookup{\$auth1}lsearch{$base/passwd}{\$value}fail}}}
  server_set_id = \$auth1
cram:
  driver = cram_md5
  public_name = CRAM-MD5
  server_secret = \${lookup{\$auth1}lsearch{$base/passwd}{\$value}fail}
  server_set_id = \$auth1
EOF
chmod 0644 "$base/exim.conf"
chown -R Debian-exim:Debian-exim "$base/spool" "$base/log" "$base/sink"

# The daemon must not hold the caller's output open (ctest and pipes wait for it).
exim4 -C "$base/exim.conf" -bd </dev/null >/dev/null 2>&1
for _ in $(seq 50); do [ -s "$base/exim.pid" ] && break; sleep 0.1; done
[ -s "$base/exim.pid" ] || { echo "exim did not start" >&2; cat "$base/log/"* >&2 || true; exit 1; }

cat >> "$dir/servers.env" <<EOF
QB_SMTP_PORT=$port
QB_SMTPS_PORT=$tlsport
QB_SMTP_USER=$user
QB_SMTP_PASSWORD=$password
QB_SMTP_SINK=$base/sink
EOF
