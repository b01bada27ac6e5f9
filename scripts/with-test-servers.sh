#!/usr/bin/env bash
# Runs a command with the private mail servers of scripts/mail-servers.sh on
# 127.0.0.1 (POP3 with STLS, POP3S, SMTP with STARTTLS and AUTH, SMTPS), for
# one test user, with everything in one temporary folder. Exports RP_TEST_*
# variables describing them, runs the command, stops exactly what it started
# and returns the command's exit status.
#
#   scripts/with-test-servers.sh ctest --output-on-failure
#
# Installs nothing (scripts/test.sh installs scripts/packages-test.txt). When
# the servers are not installed or cannot run (not root), the command runs
# without them and the integration tests skip themselves.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
MS_SAY_PREFIX=with-test-servers
# shellcheck source=mail-servers.sh
. "$here/mail-servers.sh"

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 64
fi

if ! ms_have_tools; then
  ms_say "dovecot, postfix or openssl is not installed; running without mail servers"
  "$@"
  exit $?
fi
if [ "$(id -u)" -ne 0 ]; then
  ms_say "the servers need root to start; running without mail servers"
  "$@"
  exit $?
fi

if ! ms_pick_ports "${RP_TEST_PORT_BASE:-21100}"; then
  ms_say "set RP_TEST_PORT_BASE to a free range"
  exit 1
fi

dir=$(mktemp -d /tmp/rp-mailservers.XXXXXX)
user=rp-test

cleanup() {
  ms_stop "$dir"
  if [ -n "${RP_TEST_KEEP_SERVERS_DIR:-}" ]; then
    ms_say "kept $dir"
  else
    rm -rf "$dir"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ms_start "$dir" "$user" || exit 1

export RP_TEST_HOST=127.0.0.1
export RP_TEST_POP3_PORT=$MS_POP3_PORT
export RP_TEST_POP3S_PORT=$MS_POP3S_PORT
export RP_TEST_SMTP_PORT=$MS_SMTP_PORT
export RP_TEST_SMTPS_PORT=$MS_SMTPS_PORT
export RP_TEST_USER=$user
RP_TEST_PASSWORD=$(cat "$dir/passwords/$user")
export RP_TEST_PASSWORD
export RP_TEST_ADDRESS=$user@$MS_DOMAIN
export RP_TEST_CA_FILE=$MS_CA_FILE
export RP_TEST_SERVER_CERT=$MS_SERVER_CERT
export RP_TEST_MAILDIR=$dir/mail/$user/Maildir
export RP_TEST_SERVERS_DIR=$dir
ms_say "POP3 $MS_POP3_PORT, POP3S $MS_POP3S_PORT, SMTP $MS_SMTP_PORT, SMTPS $MS_SMTPS_PORT on 127.0.0.1 (folder $dir)"

"$@"
status=$?
exit $status
