#!/usr/bin/env bash
# The "fetch" row: `ravenpost-cli fetch` of COUNT messages of about SIZE
# bytes (every third with an attachment, saved; each filed into the Inbox
# and deleted on the server) as a whole process, against Python's poplib
# retrieving the same messages, alternating in one loop through
# bench/alternate.py. Before every run of either side the maildir is filled
# afresh and Dovecot has indexed it, and the program's home is a fresh copy,
# untimed. Plain POP3 on both sides. Run inside scripts/with-test-servers.sh.
# FETCH_BENCH_MODE=keep fetches with --leave-on-server instead (no DELE, and
# no expunge by the server at QUIT, which poplib's side does not ask for
# either).
#   bench/sessions/fetch_row.sh CLI [COUNT [SIZE [ROUNDS]]]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cli=$(realpath "$1")
count=${2:-1000}
size=${3:-20000}
rounds=${4:-5}
py="$here/bench/sessions/poplib_baseline.py"
mode=${FETCH_BENCH_MODE:-delete}
case $mode in
  delete) keep_opt=() ;;
  keep) keep_opt=(--leave-on-server) ;;
  *) echo "FETCH_BENCH_MODE is delete or keep" >&2; exit 64 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s\n' "$RP_TEST_PASSWORD" > "$work/pw"
run=$work/run
template=$work/template
mkdir -p "$template/home" "$template/mail" "$template/att"
printf '[Locations]\r\nMail=%s/\r\nAttachments=%s/\r\n' "$run/mail" "$run/att" \
  > "$template/home/DA3_Options.ini"
"$cli" --home "$template/home" account add Bench --name "Bench" --email "$RP_TEST_ADDRESS" \
  --pop3 "$RP_TEST_HOST:$RP_TEST_POP3_PORT" --smtp "$RP_TEST_HOST:$RP_TEST_SMTP_PORT" \
  --user "$RP_TEST_USER" --password-file "$work/pw" --pop3-security none "${keep_opt[@]}" >/dev/null

setup="rm -rf '$run' && cp -a '$template' '$run' && rm -f '$RP_TEST_MAILDIR'/new/* '$RP_TEST_MAILDIR'/cur/* \
  && python3 '$py' fill $count $size && python3 '$py' stat"
python3 "$here/bench/alternate.py" --name "fetch ($mode)" --rounds "$rounds" --target 1.5 \
  --setup "$setup" \
  --project "'$cli' --home '$run/home' fetch" \
  --anchor "python3 '$py' pop"
