#!/usr/bin/env bash
# Get-mail session benchmark against a private Dovecot on 127.0.0.1: 1,000
# messages of about 20 KB (every third with an attachment) fetched, parsed,
# filed into the Inbox with their attachments saved and deleted on the
# server, next to Python's poplib merely retrieving the same messages in the
# same run. Prints both times, the ratio (session / poplib) and the session's
# peak memory. Then the "fetch" row: `ravenpost-cli fetch` of the same set
# as a whole process against poplib, alternating in one loop
# (bench/sessions/fetch_row.sh, BENCH_ROUNDS rounds, default 5).
#   scripts/bench-sessions.sh            (BENCH_HOME: where the home folder goes)
#   scripts/bench-sessions.sh fetch      the "fetch" row only
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-bench-sessions}

if [ "${1:-}" != "--inner" ]; then
  "$here/scripts/install-deps.sh" "$here/scripts/packages-test.txt" "$here/bench/sessions/packages.txt"
  cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_UI=OFF -DRP_BUILD_BENCH=ON >/dev/null
  ninja -C "$out" bench_sessions ravenpost-cli
  exec "$here/scripts/with-test-servers.sh" "$0" --inner "${1:-}"
fi

if [ "${2:-}" = "fetch" ]; then
  exec "$here/bench/sessions/fetch_row.sh" "$out/cli/ravenpost-cli" 1000 20000 "${BENCH_ROUNDS:-5}"
fi

py="$here/bench/sessions/poplib_baseline.py"
bench="$out/bench/sessions/bench_sessions"
home=$(mktemp -d "${BENCH_HOME:-${TMPDIR:-/tmp}}/rp-bench-sessions.XXXXXX")
trap 'rm -rf "$home"' EXIT

echo "== filling the mailbox: 1000 messages of about 20 KB, a third with an attachment"
python3 "$py" fill 1000 20000
# Dovecot indexes a new Maildir on first access; that pass is not measured.
python3 "$py" pop >/dev/null

poplib_line=$(python3 "$py" pop)
echo "$poplib_line"
session_line=$("$bench" "$home")
echo "$session_line"
read -r _ pn psecs <<<"$poplib_line"
read -r _ sn ssecs _ peak _ growth <<<"$session_line"
echo "== summary"
echo "poplib retrieval: $pn messages in ${psecs} s; session: $sn messages fetched and filed in ${ssecs} s;" \
  "ratio $(awk -v a="$ssecs" -v b="$psecs" 'BEGIN { printf "%.2f", a / b }');" \
  "session peak RSS $((peak / 1024)) MB (growth during the session $((growth / 1024)) MB)"
echo "filed: $(ls "$home/att" | wc -l) attachments saved"

echo "== fetch: ravenpost-cli fetch of 1000 messages of about 20 KB against poplib, alternating"
"$here/bench/sessions/fetch_row.sh" "$out/cli/ravenpost-cli" 1000 20000 "${BENCH_ROUNDS:-5}" || true
