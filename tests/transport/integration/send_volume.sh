#!/usr/bin/env bash
# `ravenpost-cli send` of 300 queued messages as a process against the
# private Postfix: afterwards Unsent is empty, Sent Items holds the 300
# subjects once each, and the mailbox received each of them once. Run inside
# scripts/with-test-servers.sh; exits 77 (skipped) without its variables.
#   send_volume.sh CLI [COUNT]
set -euo pipefail
cli=$1
count=${2:-300}
if [ -z "${RP_TEST_HOST:-}" ] || [ -z "${RP_TEST_MAILDIR:-}" ]; then
  echo "no test servers (run inside scripts/with-test-servers.sh)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SSL_CERT_FILE=$RP_TEST_CA_FILE
tag="volume-$$-$(date +%s%N)"
mkdir -p "$work/home" "$work/mail" "$work/att"
printf '[Locations]\r\nMail=%s/\r\nAttachments=%s/\r\n' "$work/mail" "$work/att" \
  > "$work/home/DA3_Options.ini"
printf '%s\n' "$RP_TEST_PASSWORD" > "$work/pw"
python3 -c '
import sys
line = "Volume test line, long enough to make a message of a few kilobytes.\n"
sys.stdout.write(line * 60)' > "$work/body.txt"
"$cli" --home "$work/home" account add Vol --name "Vol" --email "$RP_TEST_ADDRESS" \
  --pop3 "$RP_TEST_HOST:$RP_TEST_POP3_PORT" --smtp "$RP_TEST_HOST:$RP_TEST_SMTP_PORT" \
  --user "$RP_TEST_USER" --password-file "$work/pw" >/dev/null
for i in $(seq 1 "$count"); do
  "$cli" --home "$work/home" queue --account Vol --to "$RP_TEST_ADDRESS" \
    --subject "$tag $i" --body-file "$work/body.txt" >/dev/null
done
queued=$("$cli" --home "$work/home" ls Unsent | wc -l)
[ "$queued" -eq "$count" ] || { echo "queued $queued of $count"; exit 1; }

"$cli" --home "$work/home" send

fail=0
left=$("$cli" --home "$work/home" ls Unsent | wc -l)
[ "$left" -eq 0 ] || { echo "Unsent still holds $left"; fail=1; }
"$cli" --home "$work/home" ls "Sent Items" | awk -F'\t' '{print $NF}' | sort > "$work/sent"
filed=$(grep -c "^$tag " "$work/sent" || true)
distinct=$(grep "^$tag " "$work/sent" | sort -u | wc -l)
[ "$filed" -eq "$count" ] && [ "$distinct" -eq "$count" ] ||
  { echo "Sent Items holds $filed ($distinct distinct) of $count"; fail=1; }
if ls "$work/home/work"/SNJ*.tmp >/dev/null 2>&1; then
  echo "a send journal is left"; fail=1
fi

# Postfix delivers on its own time: wait until every message is in.
received=0
for _ in $(seq 1 120); do
  received=$(grep -rh "^Subject: $tag " "$RP_TEST_MAILDIR/new" "$RP_TEST_MAILDIR/cur" \
    2>/dev/null | sort -u | wc -l)
  [ "$received" -ge "$count" ] && break
  sleep 0.5
done
copies=$(grep -rh "^Subject: $tag " "$RP_TEST_MAILDIR/new" "$RP_TEST_MAILDIR/cur" 2>/dev/null | wc -l)
[ "$received" -eq "$count" ] && [ "$copies" -eq "$count" ] ||
  { echo "the server received $received distinct, $copies in all, of $count"; fail=1; }
# The server mailbox is shared with the other tests, which fetch all of it:
# the test's messages go.
grep -rl "^Subject: $tag " "$RP_TEST_MAILDIR/new" "$RP_TEST_MAILDIR/cur" 2>/dev/null |
  xargs -r rm -f
[ "$fail" -eq 0 ] && echo "sent, filed and received $count messages once each"
exit "$fail"
