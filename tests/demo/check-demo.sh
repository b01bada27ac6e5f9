#!/usr/bin/env bash
# The demo end to end, as a script would use it:
#   check-demo.sh RAVENPOST_CLI
# "demo start" starts the servers and makes the demo home; "fetch" brings
# every sample message into the Inbox and the mailing list's folder; a
# message queued and sent from "Demo" arrives at "Demo 2"; "demo stop" leaves
# no server listening and no file behind, or moves it into --keep DIR. A
# server that cannot start makes "demo start" fail with its own error and
# leave nothing behind.
# Exit 77 (skipped) without root or the servers' packages.
set -uo pipefail
cli=$1
export PATH=$PATH:/usr/sbin:/sbin
for t in openssl dovecot doveconf postfix postconf; do
  command -v "$t" >/dev/null || { echo "SKIPPED: $t is not installed"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: the demo's servers need root"; exit 77; }

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d /tmp/rp-demo-test.XXXXXX)
# Each run of this test has its own demo folders, apart from a demo the
# user may be running.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export RP_DEMO_PORT_BASE=${RP_DEMO_TEST_PORT_BASE:-23100}
home=""
cleanup() {
  [ -n "$home" ] && "$cli" demo stop "$home" >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT

value() { sed -n "s/^$1: //p" "$scratch/start.out"; }

if ! "$cli" demo start --home-out "$scratch/home.txt" >"$scratch/start.out" 2>"$scratch/start.err"; then
  cat "$scratch/start.err"
  echo "FAILED: demo start"
  exit 1
fi
home=$(value Home)
[ "$(cat "$scratch/home.txt")" = "$home" ] || fail "--home-out holds '$(cat "$scratch/home.txt")', not '$home'"
case "$home" in
  "$XDG_RUNTIME_DIR"/ravenpost-demo.*/home/) ;;
  *) fail "the demo home $home is not under \$XDG_RUNTIME_DIR" ;;
esac
ca=$(value "CA file")
servers=$(dirname "$(dirname "$ca")")
ports=()
for name in "POP3 port" "POP3S port" "SMTP port" "SMTPS port"; do
  p=$(value "$name")
  [ -n "$p" ] || fail "demo start printed no '$name'"
  ports+=("$p")
done
[ "$(value Host)" = 127.0.0.1 ] || fail "the host is '$(value Host)'"
[ "$(value Accounts)" = "Demo, Demo 2" ] || fail "the accounts are '$(value Accounts)'"
for p in "${ports[@]}"; do
  ss -Hltn "sport = :$p" | grep -q '127.0.0.1:' || fail "nothing listens on 127.0.0.1:$p"
  ss -Hltn "sport = :$p" | grep -vq '127.0.0.1:' && fail "port $p listens beyond 127.0.0.1"
done
[ "$("$cli" --home "$home" config get Options CheckForMailOnStartup)" = 1 ] ||
  fail "CheckForMailOnStartup is not on"
"$cli" demo status "$home" | grep -qx 'State: running' || fail "demo status does not say running"

# The run's CA is what the programs trust.
export SSL_CERT_FILE=$ca
got=$("$cli" --home "$home" fetch --account Demo 2>"$scratch/fetch.err")
[ "$got" = 200 ] || { cat "$scratch/fetch.err"; fail "the first fetch brought '$got' messages, not 200"; }
inbox=$("$cli" --home "$home" ls Inbox | wc -l)
list=$("$cli" --home "$home" ls "Mailing list" | wc -l)
[ "$list" -ge 1 ] || fail "the rule filed no message into Mailing list"
[ $((inbox + list)) -eq 200 ] || fail "Inbox ($inbox) and Mailing list ($list) do not hold the 200 messages"
# Listings go to a file first: under pipefail, grep -q leaving early makes
# the lister die of SIGPIPE and the pipeline fail although the line is there.
"$cli" --home "$home" ls "Mailing list" | cut -f7 >"$scratch/list.txt"
grep -qv '^\[raven-users\]' "$scratch/list.txt" &&
  fail "Mailing list holds a message that is not the list's"

# From one demo account to the other.
token="demo-check-$$-$RANDOM"
printf 'Sent from Demo to Demo 2.\n' >"$scratch/body.txt"
"$cli" --home "$home" queue --account Demo --to demo2@example.test --subject "Hello $token" \
  --body-file "$scratch/body.txt" >/dev/null || fail "queue failed"
sent=$("$cli" --home "$home" send 2>"$scratch/send.err")
[ "$sent" = 1 ] || { cat "$scratch/send.err"; fail "send sent '$sent' messages, not 1"; }
arrived=0
for _ in $(seq 1 50); do
  n=$("$cli" --home "$home" fetch --account "Demo 2" 2>>"$scratch/fetch2.err")
  arrived=$((arrived + ${n:-0}))
  [ "$arrived" -ge 1 ] && break
  sleep 0.2
done
[ "$arrived" = 1 ] || { cat "$scratch/fetch2.err"; fail "Demo 2 fetched '$arrived' messages, not 1"; }
"$cli" --home "$home" ls Inbox >"$scratch/inbox.txt"
grep -q "Hello $token" "$scratch/inbox.txt" || fail "the message from Demo is not in the Inbox"
[ -n "$("$cli" --home "$home" fetch --account Demo)" ] || fail "a second fetch of Demo failed"

# Stopping leaves nothing behind.
demo_folder=$(dirname "$home")
"$cli" demo stop "$home" || fail "demo stop failed"
for p in "${ports[@]}"; do
  ss -Hltn "sport = :$p" | grep -q . && fail "port $p still listens after demo stop"
done
[ -e "$demo_folder" ] && fail "$demo_folder is still there after demo stop"
[ -e "$servers" ] && fail "$servers is still there after demo stop"
pgrep -f -- "$servers" >/dev/null && fail "a process of $servers still runs after demo stop"
home_was=$home
home=""
"$cli" demo status "$home_was" >/dev/null 2>&1
[ $? -eq 2 ] || fail "demo status of a stopped demo does not exit 2"

# --keep DIR: the home folder and the servers' state move into DIR.
if "$cli" demo start >"$scratch/start2.out" 2>"$scratch/start2.err"; then
  home2=$(sed -n 's/^Home: //p' "$scratch/start2.out")
  ca2=$(sed -n 's/^CA file: //p' "$scratch/start2.out")
  "$cli" demo stop --keep "$scratch/kept" "$home2" 2>/dev/null || fail "demo stop --keep failed"
  [ -f "$scratch/kept/home/DA3_Accounts.ini" ] || fail "--keep did not keep the home folder"
  [ -d "$scratch/kept/servers/mail/demo/Maildir/new" ] || fail "--keep did not keep the server mail"
  [ -e "$(dirname "$home2")" ] && fail "the demo folder is still there after stop --keep"
  [ -e "$(dirname "$(dirname "$ca2")")" ] && fail "the servers' folder is still there after stop --keep"
else
  cat "$scratch/start2.err"
  fail "the second demo start"
fi

# A server that cannot start: its error on stderr, exit 1, nothing left.
mkdir -p "$scratch/fakebin"
printf '#!/bin/sh\necho "fake dovecot: address already in use (for the test)" >&2\nexit 89\n' >"$scratch/fakebin/dovecot"
chmod +x "$scratch/fakebin/dovecot"
PATH=$scratch/fakebin:$PATH "$cli" demo start >"$scratch/bad.out" 2>"$scratch/bad.err"
rc=$?
[ $rc -eq 1 ] || fail "demo start with a failing server exits $rc, not 1"
grep -q 'fake dovecot: address already in use' "$scratch/bad.err" || fail "the server's own error is not on stderr"
ls "$XDG_RUNTIME_DIR" | grep -q ravenpost-demo && fail "a failed start left a demo folder"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "demo: start, fetch, send between the accounts, stop and a failed start all checked"
