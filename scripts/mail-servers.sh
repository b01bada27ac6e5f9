#!/usr/bin/env bash
# Private mail servers on 127.0.0.1: Dovecot for POP3 (plain with STLS, and
# POP3S) and Postfix for SMTP (STARTTLS with AUTH through Dovecot, and SMTPS),
# with a certificate authority made for the run, users whose mail lands in
# Maildir folders that Dovecot serves, and every file in one folder of the
# run. Nothing of the system's own mail set-up is read or changed, and nothing
# listens beyond 127.0.0.1. The servers need root (Postfix's queue belongs to
# root, and Dovecot serves the mail as another user).
#
# Used two ways. scripts/with-test-servers.sh (the integration tests) sources
# it and calls the ms_* functions below. The demo of ravenpost-cli runs it:
#
#   mail-servers.sh start DIR PORT_BASE USER...
#       starts the servers with their state in DIR (an empty folder), for the
#       users named (their domain is example.test), and writes DIR/servers.env:
#       MS_* lines "NAME=VALUE" describing ports, files and users, and
#       DIR/passwords/USER, each user's password. Exit 0 when both servers
#       answer; 1 when one cannot start (its own error on stderr; what had
#       started is stopped again); 64 on a usage error.
#   mail-servers.sh stop DIR
#       stops exactly what "start" started in DIR (by its pid files) and waits
#       for it to end; DIR itself stays.
#
# Ports: four from PORT_BASE (+10 POP3, +95 POP3S, +25 SMTP, +65 SMTPS); when
# one is taken the next base 100 higher is tried, up to ten times.

ms_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ms_templates=$ms_here/mail-servers
MS_SAY_PREFIX=${MS_SAY_PREFIX:-mail-servers}
MS_DOMAIN=example.test
export PATH=$PATH:/usr/sbin:/sbin

ms_say() { echo "$MS_SAY_PREFIX: $*" >&2; }

# True when every program the servers need is installed.
ms_have_tools() {
  local t
  for t in openssl dovecot doveconf postfix postconf; do
    command -v "$t" >/dev/null 2>&1 || return 1
  done
  return 0
}

ms_port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# ms_pick_ports BASE: sets MS_POP3_PORT, MS_POP3S_PORT, MS_SMTP_PORT and
# MS_SMTPS_PORT to four free ports; returns 1 when no range is free.
ms_pick_ports() {
  local base=$1 attempt b p busy
  for attempt in $(seq 0 9); do
    b=$((base + attempt * 100))
    MS_POP3_PORT=$((b + 10)); MS_POP3S_PORT=$((b + 95)); MS_SMTP_PORT=$((b + 25)); MS_SMTPS_PORT=$((b + 65))
    busy=""
    for p in $MS_POP3_PORT $MS_POP3S_PORT $MS_SMTP_PORT $MS_SMTPS_PORT; do
      if ms_port_taken "$p"; then busy="$busy $p"; fi
    done
    [ -z "$busy" ] && return 0
    ms_say "ports$busy on 127.0.0.1 are taken; trying the next range"
  done
  ms_say "no free range of ports from $base on 127.0.0.1"
  return 1
}

ms_fill() {  # ms_fill DIR TEMPLATE OUT
  sed -e "s|@DIR@|$1|g" -e "s|@PORT_POP3@|$MS_POP3_PORT|g" -e "s|@PORT_POP3S@|$MS_POP3S_PORT|g" \
      -e "s|@PORT_SMTP@|$MS_SMTP_PORT|g" -e "s|@PORT_SMTPS@|$MS_SMTPS_PORT|g" \
      -e "s|@UID@|$MS_MAIL_UID|g" -e "s|@GID@|$MS_MAIL_GID|g" "$2" > "$3"
}

# ms_start DIR USER...: makes the certificates, the users and both servers'
# configurations in DIR, starts them on the ports ms_pick_ports chose and
# waits until every port answers. Sets MS_CA_FILE, MS_SERVER_CERT and, per
# user, the password in DIR/passwords/USER. Returns 1 with the server's own
# error on stderr when something cannot start; then ms_stop DIR ends what
# did start.
ms_start() {
  # The servers run as users of their own, who must reach their files: the
  # caller's umask (a private 077) does not apply here. The passwords and
  # keys get their own modes.
  local old_umask rc
  old_umask=$(umask)
  umask 022
  ms_start_files "$@"
  rc=$?
  umask "$old_umask"
  return $rc
}

ms_start_files() {
  local dir=$1
  shift
  local users=("$@") user password p ok
  chmod 755 "$dir"

  # Certificates: a CA made for this run, and a server certificate for
  # localhost and 127.0.0.1 signed by it.
  mkdir -p "$dir/tls"
  (
    cd "$dir/tls"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
      -days 2 -subj "/CN=Raven Post run CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" &&
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
      -subj "/CN=localhost" &&
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ext.cnf &&
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
      -extfile ext.cnf
  ) > "$dir/tls/openssl.log" 2>&1 || { ms_say "making the certificates failed:"; cat "$dir/tls/openssl.log" >&2; return 1; }
  chmod 644 "$dir/tls/"*.pem
  chmod 600 "$dir/tls/"*.key
  MS_CA_FILE=$dir/tls/ca.pem
  MS_SERVER_CERT=$dir/tls/server.pem

  # The users, their passwords and mail folders.
  MS_MAIL_UID=$(id -u nobody)
  MS_MAIL_GID=$(id -g nobody)
  mkdir -p "$dir/dovecot/run" "$dir/dovecot/state" "$dir/passwords" "$dir/postfix/etc"
  chmod 700 "$dir/passwords"
  : > "$dir/dovecot/users"
  : > "$dir/postfix/etc/vmailbox"
  for user in "${users[@]}"; do
    password=$(openssl rand -hex 12)
    (umask 077 && printf '%s\n' "$password" > "$dir/passwords/$user")
    mkdir -p "$dir/mail/$user/Maildir/"{cur,new,tmp}
    printf '%s:{PLAIN}%s:%s:%s::%s::\n' "$user" "$password" "$MS_MAIL_UID" "$MS_MAIL_GID" "$dir/mail/$user" >> "$dir/dovecot/users"
    printf '%s@%s %s/Maildir/\n' "$user" "$MS_DOMAIN" "$user" >> "$dir/postfix/etc/vmailbox"
  done
  chown -R "$MS_MAIL_UID:$MS_MAIL_GID" "$dir/mail"

  # Dovecot.
  chown root:dovecot "$dir/dovecot/users"
  chmod 640 "$dir/dovecot/users"
  ms_fill "$dir" "$ms_templates/dovecot.conf.in" "$dir/dovecot/dovecot.conf"
  if ! doveconf -c "$dir/dovecot/dovecot.conf" -n > "$dir/dovecot/doveconf.log" 2>&1; then
    ms_say "the Dovecot configuration is not valid:"; cat "$dir/dovecot/doveconf.log" >&2; return 1
  fi
  if ! dovecot -c "$dir/dovecot/dovecot.conf" > "$dir/dovecot/start.log" 2>&1; then
    ms_say "Dovecot did not start:"; cat "$dir/dovecot/start.log" "$dir/dovecot/dovecot.log" >&2 2>/dev/null; return 1
  fi
  for _ in $(seq 1 50); do [ -f "$dir/dovecot/run/master.pid" ] && break; sleep 0.1; done

  # Postfix.
  mkdir -p "$dir/postfix/queue" "$dir/postfix/data"
  chown root:root "$dir/postfix/queue"
  chown postfix:postfix "$dir/postfix/data"
  ms_fill "$dir" "$ms_templates/main.cf.in" "$dir/postfix/etc/main.cf"
  ms_fill "$dir" "$ms_templates/master.cf.in" "$dir/postfix/etc/master.cf"
  touch "$dir/postfix/postfix.log"
  if ! postfix -c "$dir/postfix/etc" start > "$dir/postfix/start.log" 2>&1; then
    ms_say "Postfix did not start:"; cat "$dir/postfix/start.log" "$dir/postfix/postfix.log" >&2; return 1
  fi

  # Both are ready when their ports answer.
  for p in $MS_POP3_PORT $MS_POP3S_PORT $MS_SMTP_PORT $MS_SMTPS_PORT; do
    ok=""
    for _ in $(seq 1 100); do
      if ms_port_taken "$p"; then ok=yes; break; fi
      sleep 0.1
    done
    if [ -z "$ok" ]; then
      ms_say "port $p did not open; logs follow"
      cat "$dir/dovecot/dovecot.log" "$dir/postfix/postfix.log" >&2 2>/dev/null
      return 1
    fi
  done
  return 0
}

# ms_stop DIR: stops the servers started in DIR, by their pid files, and
# waits for them to end.
ms_stop() {
  local dir=$1 pf="" dv=""
  if [ -f "$dir/postfix/queue/pid/master.pid" ]; then
    pf=$(tr -dc '0-9' < "$dir/postfix/queue/pid/master.pid" 2>/dev/null || true)
    if [ -n "$pf" ] && kill -0 "$pf" 2>/dev/null; then
      postfix -c "$dir/postfix/etc" stop >/dev/null 2>&1 || kill "$pf" 2>/dev/null || true
    fi
  fi
  if [ -f "$dir/dovecot/run/master.pid" ]; then
    dv=$(tr -dc '0-9' < "$dir/dovecot/run/master.pid" 2>/dev/null || true)
    if [ -n "$dv" ] && kill -0 "$dv" 2>/dev/null; then kill "$dv" 2>/dev/null || true; fi
  fi
  # Both masters leave when asked, their children with them; wait for them
  # so that the folder can go.
  for p in $pf $dv; do
    for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
}

ms_main() {
  case "${1:-}" in
    start)
      if [ $# -lt 4 ]; then echo "usage: $0 start DIR PORT_BASE USER..." >&2; return 64; fi
      local dir=$2 base=$3
      shift 3
      if ! ms_have_tools; then
        ms_say "dovecot, postfix or openssl is not installed (Debian: dovecot-core dovecot-pop3d postfix openssl)"
        return 1
      fi
      if [ "$(id -u)" -ne 0 ]; then ms_say "the mail servers need root to start"; return 1; fi
      ms_pick_ports "$base" || return 1
      if ! ms_start "$dir" "$@"; then
        ms_stop "$dir"
        return 1
      fi
      {
        echo "MS_HOST=127.0.0.1"
        echo "MS_POP3_PORT=$MS_POP3_PORT"
        echo "MS_POP3S_PORT=$MS_POP3S_PORT"
        echo "MS_SMTP_PORT=$MS_SMTP_PORT"
        echo "MS_SMTPS_PORT=$MS_SMTPS_PORT"
        echo "MS_CA_FILE=$MS_CA_FILE"
        echo "MS_SERVER_CERT=$MS_SERVER_CERT"
        echo "MS_DOMAIN=$MS_DOMAIN"
        echo "MS_MAIL_DIR=$dir/mail"
        echo "MS_USERS=$*"
      } > "$dir/servers.env"
      return 0
      ;;
    stop)
      if [ $# -ne 2 ]; then echo "usage: $0 stop DIR" >&2; return 64; fi
      ms_stop "$2"
      return 0
      ;;
    *)
      echo "usage: $0 start DIR PORT_BASE USER... | stop DIR" >&2
      return 64
      ;;
  esac
}

# Run as a program (not sourced): the commands above.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  ms_main "$@"
  exit $?
fi
