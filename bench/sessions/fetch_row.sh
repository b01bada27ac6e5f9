#!/usr/bin/env bash
# The "fetch" row: `ravenpost-cli fetch` of COUNT messages of about SIZE
# bytes (every third with an attachment, saved; each filed into the Inbox
# and deleted on the server) as a whole process, against Python's poplib
# retrieving and deleting the same messages (RETR and DELE each, then QUIT),
# alternating in one loop through bench/alternate.py. Before every run of
# either side the maildir is filled afresh, Dovecot has indexed it, the
# program's home is a fresh copy and everything is synced to disk, untimed.
# Plain POP3 on both sides. Run inside scripts/with-test-servers.sh.
# FETCH_BENCH_MODE=keep fetches with --leave-on-server instead, against
# poplib retrieving only (no DELE, and no expunge by the server at QUIT).
#
# Why both sides delete and the setup syncs: Dovecot removes the messages
# when QUIT arrives, one unlink each. Freshly written maildir files that are
# not yet on disk go away almost for free (0.05 s for 1,000), files already
# on disk cost the file system a journal update each (3.1 s for 1,000 here).
# Without the sync, whichever side happened to make the file system write
# the maildir out first (the program syncs its own mailbox) paid for it.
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
  delete) keep_opt=() anchor_mode=popdel ;;
  keep) keep_opt=(--leave-on-server) anchor_mode=pop ;;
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
  && python3 '$py' fill $count $size && python3 '$py' stat && sync"
python3 "$here/bench/alternate.py" --name "fetch ($mode)" --rounds "$rounds" --target 1.5 \
  --setup "$setup" \
  --project "'$cli' --home '$run/home' fetch" \
  --anchor "python3 '$py' $anchor_mode"
