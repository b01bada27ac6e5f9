#!/usr/bin/env bash
# The preview row: `ravenpost-cli preview` listing COUNT waiting messages
# (one UIDL, then TOP and LIST for each, QUIT) from the private Dovecot,
# against Python's poplib issuing the same commands, alternating in one loop
# through bench/alternate.py. Both log in without TLS on the loopback
# address. Run inside scripts/with-test-servers.sh (it needs the RP_TEST_*
# variables); it empties the test user's Maildir first and after.
#   bench/preview/preview_row.sh CLI [COUNT [ROUNDS]]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cli=$(realpath "$1")
count=${2:-2000}
rounds=${3:-5}
py="$here/bench/preview/poplib_preview.py"
work=$(mktemp -d)
empty_maildir() { find "$RP_TEST_MAILDIR/new" "$RP_TEST_MAILDIR/cur" -type f -delete; }
trap 'rm -rf "$work"; empty_maildir' EXIT

empty_maildir
python3 "$py" fill "$count" 2000
printf '%s\n' "$RP_TEST_PASSWORD" > "$work/pw"
mkdir -p "$work/home" "$work/mail" "$work/att"
printf '[Locations]\r\nMail=%s/\r\nAttachments=%s/\r\n' "$work/mail" "$work/att" \
  > "$work/home/DA3_Options.ini"
"$cli" --home "$work/home" account add Bench --name Bench --email "$RP_TEST_ADDRESS" \
  --pop3 "$RP_TEST_HOST:$RP_TEST_POP3_PORT" --smtp "$RP_TEST_HOST:$RP_TEST_SMTP_PORT" \
  --user "$RP_TEST_USER" --password-file "$work/pw" --pop3-security none >/dev/null
# Dovecot indexes a new Maildir on first access; that pass is not measured.
listed=$("$cli" --home "$work/home" preview --account Bench | wc -l)
[ "$listed" -eq "$count" ] || { echo "listed $listed of $count" >&2; exit 1; }

python3 "$here/bench/alternate.py" --name "preview ($count messages)" --rounds "$rounds" \
  --target 1.0 --project "'$cli' --home '$work/home' preview --account Bench" \
  --anchor "python3 '$py' list" | tee "$work/out" || status=$?
awk -v n="$count" '/median project/ {
  for (i = 1; i <= NF; ++i) { if ($i == "project") p = $(i + 1); if ($i == "anchor") a = $(i + 1) }
  printf "preview: messages per second (medians): ravenpost-cli %.0f, poplib %.0f, ratio %.2f\n",
    n / p, n / a, a / p }' "$work/out"
exit "${status:-0}"
