#!/usr/bin/env bash
# Loopback Dovecot instances for the receiving tests, from configs generated under DIR.
#   dovecot.sh start DIR | dovecot.sh stop DIR
# Instance "dovecot": POP3 (STLS offered) on QB_POP3_PORT, POP3S on QB_POP3S_PORT, IMAP
# (STARTTLS) on QB_IMAP_PORT, IMAPS on QB_IMAPS_PORT. APOP is offered, so its POP3
# greeting carries a time stamp.
# Instance "dovecot-plain": the same users and maildirs without APOP (no time stamp):
# POP3 on QB_POP3_PLAIN_PORT.
# Users: QB_POP3_USERS (blank-separated), each with the password "pw-" + name and the
# maildir QB_MAIL_HOMES/<user>/Maildir, owned by QB_MAIL_UID. The user in
# QB_POP3_HASHED_USER has a hashed password: APOP cannot work for it, USER/PASS does.
set -euo pipefail
cmd=${1:?usage: dovecot.sh start|stop DIR}
dir=${2:?usage: dovecot.sh start|stop DIR}
mkdir -p "$dir" && dir=$(cd "$dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
uid=5000
users="box1 box2 box3 box4 box5 box6 box7 box8 box9 bench dialog1 imap1 imap2 imap3 imap4 imap5 imap6 auto1 auto2 auto3 auto4 auto5 auto6 auto7 auto8"
# The headless tests on a server store, and installations sharing one.
users+=" auto1-fb auto2-fb auto3-fb auto4-fb auto5-fb auto6-fb auto7-fb auto8-fb imap5-fb office-pop office-imap office-busy"
# The mail frame's receives.
users+=" mail1 mail2 mail3 mail4"
# The users of the tests of the program's edges (signals, paths, the log).
users="$users edge1 edge2 edge3 edge4 edge1-fb edge2-fb"
hashed=hashed
# The receive-all walk and the mail dispatcher.
users="$users all1 all2 all3 all4 disp1 disp2 disp3 disp4 walk1 walk2 walk3"

stop_one() {
  local base=$1
  if [ -f "$base/run/master.pid" ]; then
    local pid
    pid=$(cat "$base/run/master.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$base/run/master.pid"
  fi
}

if [ "$cmd" = stop ]; then
  stop_one "$dir/dovecot"
  stop_one "$dir/dovecot-plain"
  exit 0
fi
[ "$cmd" = start ] || { echo "usage: dovecot.sh start|stop DIR" >&2; exit 2; }

homes=$dir/mailhomes
mkdir -p "$homes"
chmod 0755 "$homes"
passwd=$dir/dovecot-users
: > "$passwd"
for u in $users; do
  printf '%s:{PLAIN}pw-%s:%s:%s::%s/%s::\n' "$u" "$u" "$uid" "$uid" "$homes" "$u" >> "$passwd"
done
printf '%s:%s:%s:%s::%s/%s::\n' "$hashed" "$(doveadm pw -s SHA512-CRYPT -p "pw-$hashed")" "$uid" "$uid" \
  "$homes" "$hashed" >> "$passwd"
chmod 0644 "$passwd"
for u in $users $hashed; do
  mkdir -p "$homes/$u/Maildir/cur" "$homes/$u/Maildir/new" "$homes/$u/Maildir/tmp"
done
chown -R "$uid:$uid" "$homes"

# write_config NAME MECHANISMS LISTENERS
write_config() {
  local base=$dir/$1
  mkdir -p "$base/run" "$base/state"
  chmod 0755 "$base" "$base/run" "$base/state"
  cat > "$base/dovecot.conf" <<EOF
instance_name = qb-$1-$$
base_dir = $base/run
state_dir = $base/state
log_path = $base/dovecot.log
listen = 127.0.0.1
protocols = pop3 imap
ssl = yes
ssl_cert = <$dir/tls/cert.pem
ssl_key = <$dir/tls/key.pem
disable_plaintext_auth = no
auth_mechanisms = $2
auth_failure_delay = 0
stats_writer_socket_path =
first_valid_uid = 1
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
default_login_user = dovenull
default_internal_user = dovecot
passdb {
  driver = static
  args = noauthenticate nodelay=yes
  result_success = continue
}
passdb {
  driver = passwd-file
  args = $passwd
}
userdb {
  driver = passwd-file
  args = $passwd
}
$3
EOF
  dovecot -c "$base/dovecot.conf" </dev/null >"$base/start.log" 2>&1 || { cat "$base/start.log" >&2; exit 1; }
}

read -r pop3 pop3s imap imaps plain < <("$here/freeport" 5 | paste -sd' ')
write_config dovecot "plain login apop cram-md5" "
service pop3-login {
  inet_listener pop3 {
    port = $pop3
  }
  inet_listener pop3s {
    port = $pop3s
    ssl = yes
  }
}
service imap-login {
  inet_listener imap {
    port = $imap
  }
  inet_listener imaps {
    port = $imaps
    ssl = yes
  }
}"
write_config dovecot-plain "plain login" "
service pop3-login {
  inet_listener pop3 {
    port = $plain
  }
  inet_listener pop3s {
    port = 0
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = 0
  }
}"

# Wait until both answer, so the first test does not race the start.
for port in $pop3 $plain; do
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
  done
done

cat >> "$dir/servers.env" <<EOF
QB_POP3_HOST=127.0.0.1
QB_POP3_PORT=$pop3
QB_POP3S_PORT=$pop3s
QB_IMAP_PORT=$imap
QB_IMAPS_PORT=$imaps
QB_POP3_PLAIN_PORT=$plain
QB_POP3_USERS=$users
QB_POP3_HASHED_USER=$hashed
QB_MAIL_HOMES=$homes
QB_MAIL_UID=$uid
EOF
