#!/usr/bin/env bash
# Runs a command with private mail servers on 127.0.0.1: Dovecot for POP3
# (plain with STLS, and POP3S) and Postfix for SMTP (STARTTLS with AUTH
# through Dovecot, and SMTPS), with a test certificate authority made for the
# run, a test user whose mail lands in a Maildir that Dovecot serves, and
# everything in one temporary folder. Exports RP_TEST_* variables describing
# them, runs the command, stops exactly what it started and returns the
# command's exit status.
#
#   scripts/with-test-servers.sh ctest --output-on-failure
#
# Installs nothing (scripts/test.sh installs scripts/packages-test.txt). When
# the servers are not installed or cannot run (not root), the command runs
# without them and the integration tests skip themselves.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
templates=$here/test-servers

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 64
fi

say() { echo "with-test-servers: $*" >&2; }

run_without() {
  say "$1; running without mail servers"
  exec "$@"
}

need_tools() {
  for t in openssl dovecot doveconf postfix postconf; do
    command -v "$t" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/sbin command -v "$t" >/dev/null 2>&1 || return 1
  done
  return 0
}
export PATH=$PATH:/usr/sbin:/sbin
if ! need_tools; then
  say "dovecot, postfix or openssl is not installed; running without mail servers"
  "$@"
  exit $?
fi
if [ "$(id -u)" -ne 0 ]; then
  say "the servers need root to start; running without mail servers"
  "$@"
  exit $?
fi

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Four ports from a base; the next base is tried when one is taken (another
# run on the same machine), up to ten times.
base=${RP_TEST_PORT_BASE:-21100}
found=""
for attempt in $(seq 0 9); do
  b=$((base + attempt * 100))
  p_pop3=$((b + 10)); p_pop3s=$((b + 95)); p_smtp=$((b + 25)); p_smtps=$((b + 65))
  busy=""
  for p in $p_pop3 $p_pop3s $p_smtp $p_smtps; do
    if port_taken "$p"; then busy="$busy $p"; fi
  done
  if [ -z "$busy" ]; then found=yes; break; fi
  say "ports$busy on 127.0.0.1 are taken; trying the next range"
done
if [ -z "$found" ]; then
  say "no free range of ports from $base on 127.0.0.1; set RP_TEST_PORT_BASE to a free range"
  exit 1
fi

dir=$(mktemp -d /tmp/rp-mailservers.XXXXXX)
chmod 755 "$dir"
dovecot_pid=""
postfix_started=""

cleanup() {
  pf=""
  if [ -n "$postfix_started" ]; then
    pf=$(tr -dc '0-9' < "$dir/postfix/queue/pid/master.pid" 2>/dev/null || true)
    postfix -c "$dir/postfix/etc" stop >/dev/null 2>&1 || true
  fi
  if [ -f "$dir/dovecot/run/master.pid" ]; then
    dovecot_pid=$(cat "$dir/dovecot/run/master.pid")
  fi
  if [ -n "$dovecot_pid" ] && kill -0 "$dovecot_pid" 2>/dev/null; then
    kill "$dovecot_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$dovecot_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  # Postfix's master leaves when asked; wait for it so that the folder can go.
  if [ -n "$pf" ]; then
    for _ in $(seq 1 50); do kill -0 "$pf" 2>/dev/null || break; sleep 0.1; done
  fi
  if [ -n "${RP_TEST_KEEP_SERVERS_DIR:-}" ]; then
    say "kept $dir"
  else
    rm -rf "$dir"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fill() {
  sed -e "s|@DIR@|$dir|g" -e "s|@PORT_POP3@|$p_pop3|g" -e "s|@PORT_POP3S@|$p_pop3s|g" \
      -e "s|@PORT_SMTP@|$p_smtp|g" -e "s|@PORT_SMTPS@|$p_smtps|g" \
      -e "s|@UID@|$mail_uid|g" -e "s|@GID@|$mail_gid|g" "$1" > "$2"
}

# --- Certificates: a CA made for this run, and a server certificate for
# localhost and 127.0.0.1 signed by it.
mkdir -p "$dir/tls"
(
  cd "$dir/tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
    -days 2 -subj "/CN=Raven Post test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
    -subj "/CN=localhost" &&
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ext.cnf &&
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
    -extfile ext.cnf
) > "$dir/tls/openssl.log" 2>&1 || { say "making the test certificates failed:"; cat "$dir/tls/openssl.log" >&2; exit 1; }
chmod 644 "$dir/tls/"*.pem
chmod 600 "$dir/tls/"*.key

# --- The test user and the mail folder.
mail_uid=$(id -u nobody)
mail_gid=$(id -g nobody)
user=rp-test
password=$(openssl rand -hex 12)
mkdir -p "$dir/mail/$user/Maildir/"{cur,new,tmp}
chown -R "$mail_uid:$mail_gid" "$dir/mail"

# --- Dovecot.
mkdir -p "$dir/dovecot/run" "$dir/dovecot/state"
printf '%s:{PLAIN}%s:%s:%s::%s::\n' "$user" "$password" "$mail_uid" "$mail_gid" "$dir/mail/$user" > "$dir/dovecot/users"
chown root:dovecot "$dir/dovecot/users"
chmod 640 "$dir/dovecot/users"
fill "$templates/dovecot.conf.in" "$dir/dovecot/dovecot.conf"
if ! doveconf -c "$dir/dovecot/dovecot.conf" -n > "$dir/dovecot/doveconf.log" 2>&1; then
  say "the Dovecot configuration is not valid:"; cat "$dir/dovecot/doveconf.log" >&2; exit 1
fi
if ! dovecot -c "$dir/dovecot/dovecot.conf" > "$dir/dovecot/start.log" 2>&1; then
  say "Dovecot did not start:"; cat "$dir/dovecot/start.log" "$dir/dovecot/dovecot.log" >&2 2>/dev/null; exit 1
fi
for _ in $(seq 1 50); do [ -f "$dir/dovecot/run/master.pid" ] && break; sleep 0.1; done
dovecot_pid=$(cat "$dir/dovecot/run/master.pid" 2>/dev/null || true)

# --- Postfix.
mkdir -p "$dir/postfix/etc" "$dir/postfix/queue" "$dir/postfix/data"
chown root:root "$dir/postfix/queue"
chown postfix:postfix "$dir/postfix/data"
fill "$templates/main.cf.in" "$dir/postfix/etc/main.cf"
fill "$templates/master.cf.in" "$dir/postfix/etc/master.cf"
printf '%s@example.test %s/Maildir/\n' "$user" "$user" > "$dir/postfix/etc/vmailbox"
touch "$dir/postfix/postfix.log"
if ! postfix -c "$dir/postfix/etc" start > "$dir/postfix/start.log" 2>&1; then
  say "Postfix did not start:"; cat "$dir/postfix/start.log" "$dir/postfix/postfix.log" >&2; exit 1
fi
postfix_started=yes

# Both are ready when their ports answer.
for p in $p_pop3 $p_pop3s $p_smtp $p_smtps; do
  ok=""
  for _ in $(seq 1 100); do
    if port_taken "$p"; then ok=yes; break; fi
    sleep 0.1
  done
  if [ -z "$ok" ]; then
    say "port $p did not open; logs follow"
    cat "$dir/dovecot/dovecot.log" "$dir/postfix/postfix.log" >&2 2>/dev/null
    exit 1
  fi
done

export RP_TEST_HOST=127.0.0.1
export RP_TEST_POP3_PORT=$p_pop3
export RP_TEST_POP3S_PORT=$p_pop3s
export RP_TEST_SMTP_PORT=$p_smtp
export RP_TEST_SMTPS_PORT=$p_smtps
export RP_TEST_USER=$user
export RP_TEST_PASSWORD=$password
export RP_TEST_ADDRESS=$user@example.test
export RP_TEST_CA_FILE=$dir/tls/ca.pem
export RP_TEST_SERVER_CERT=$dir/tls/server.pem
export RP_TEST_MAILDIR=$dir/mail/$user/Maildir
export RP_TEST_SERVERS_DIR=$dir
say "POP3 $p_pop3, POP3S $p_pop3s, SMTP $p_smtp, SMTPS $p_smtps on 127.0.0.1 (folder $dir)"

"$@"
status=$?
exit $status
