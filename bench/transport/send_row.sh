#!/usr/bin/env bash
# The "send" row: `ravenpost-cli send` of COUNT queued messages of about
# SIZE bytes against Python's smtplib sending the same bodies with the same
# headers to the same private Postfix (STARTTLS + AUTH on both sides),
# alternating in one loop through bench/alternate.py. Run inside
# scripts/with-test-servers.sh (it needs the RP_TEST_* variables).
# SEND_BENCH_MODE=attach queues the file as an attachment (Unsent then holds
# only its path; the message is built at send time) instead of as the body.
#   bench/transport/send_row.sh CLI [COUNT [SIZE [ROUNDS]]]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cli=$(realpath "$1")
count=${2:-200}
size=${3:-100000}
rounds=${4:-5}
mode=${SEND_BENCH_MODE:-body}
case $mode in
  body) queue_opt=--body-file anchor_mode=smtp-body ;;
  attach) queue_opt=--attach anchor_mode=smtp-attach ;;
  *) echo "SEND_BENCH_MODE is body or attach" >&2; exit 64 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A body of short ASCII lines, so both sides send it as 7bit text unchanged.
python3 -c '
import sys
line = "The quick brown fox jumps over the lazy dog; 0123456789 abcdefghij.\n"
sys.stdout.write(line * (int(sys.argv[1]) // len(line)))' "$size" > "$work/body.txt"
printf '%s\n' "$RP_TEST_PASSWORD" > "$work/pw"

# The queued home and mail folder are made once in $run, kept as $template
# and copied back before every run, so each round of ours sends the same
# COUNT messages from a full Unsent (the settings hold absolute paths, hence
# the fixed place).
export SSL_CERT_FILE=$RP_TEST_CA_FILE
run=$work/run
template=$work/template
mkdir -p "$run/home" "$run/mail" "$run/att"
printf '[Locations]\r\nMail=%s/\r\nAttachments=%s/\r\n' "$run/mail" "$run/att" \
  > "$run/home/DA3_Options.ini"
"$cli" --home "$run/home" account add Bench --name "Bench" --email "$RP_TEST_ADDRESS" \
  --pop3 "$RP_TEST_HOST:$RP_TEST_POP3_PORT" --smtp "$RP_TEST_HOST:$RP_TEST_SMTP_PORT" \
  --user "$RP_TEST_USER" --password-file "$work/pw" >/dev/null
for i in $(seq 1 "$count"); do
  "$cli" --home "$run/home" queue --account Bench --to "$RP_TEST_ADDRESS" \
    --subject "send bench $i" "$queue_opt" "$work/body.txt" >/dev/null
done
cp -a "$run" "$template"

python3 "$here/bench/alternate.py" --name "send ($mode)" --rounds "$rounds" --target 1.0 --anchor-wait 0.25 \
  --setup "rm -rf '$run' && cp -a '$template' '$run'" \
  --project "'$cli' --home '$run/home' send" \
  --anchor "python3 '$here/bench/transport/python_baseline.py' $anchor_mode '$work/body.txt' $count"
