#!/usr/bin/env bash
# Mail client benchmark against private Dovecot and Postfix on 127.0.0.1:
# retrieving 1,000 messages of about 20 KB with TVekPOP next to Python's
# poplib (plain, STLS and TLS), and sending 200 messages with two attachments with TVekSMTP next
# to Python's smtplib, in the same run. Prints messages per second and the
# ratios; the CPU time of each side against its real time shows how much of
# the run was spent waiting for the servers. The "send" row times
# `ravenpost-cli send` of 200 queued messages of about 100 KB against
# smtplib sending the same messages, alternating (bench/transport/send_row.sh).
#   scripts/bench-transport.sh          every row
#   scripts/bench-transport.sh send     the "send" row only
#   scripts/bench-transport.sh pop      the POP3 rows only
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-bench-transport}

if [ "${1:-}" != "--inner" ]; then
  only=${1:-}
  "$here/scripts/install-deps.sh" "$here/scripts/packages-test.txt" "$here/bench/transport/packages.txt"
  cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_UI=OFF -DRP_BUILD_BENCH=ON >/dev/null
  ninja -C "$out" bench_transport ravenpost-cli
  exec "$here/scripts/with-test-servers.sh" "$0" --inner "$only"
fi

if [ "${2:-}" = "send" ]; then
  exec "$here/bench/transport/send_row.sh" "$out/cli/ravenpost-cli" 200 100000 "${BENCH_ROUNDS:-5}"
fi

py="$here/bench/transport/python_baseline.py"
bench="$out/bench/transport/bench_transport"
# The messages per second of a benchmark line ("msgs_per_s=1.9k/s" or a
# tabular column "1.9k/s").
bench_rate() { grep -o '[0-9.]*k\?/s' | tail -1 | sed 's|/s||' | awk '{ if ($1 ~ /k$/) { sub(/k$/, "", $1); print $1 * 1000 } else print $1 + 0 }'; }
py_rate() { awk '{print $NF}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rounds=${BENCH_ROUNDS:-5}

# Runs a command while sampling the CPU time of the server process that
# serves it (the newest process named $1 of user $2), and prints that CPU
# time in ms after the command's output: where the wall-clock time goes when
# the client itself is mostly idle.
with_server_cpu() {
  local name=$1 user=$2; shift 2
  "$@" > "$out/cmd.out" 2>/dev/null &
  local cmd=$! pid="" ticks=0 t
  while kill -0 "$cmd" 2>/dev/null; do
    [ -z "$pid" ] && pid=$(pgrep -n -u "$user" -x "$name" || true)
    if [ -n "$pid" ] && [ -r "/proc/$pid/stat" ]; then
      t=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo "$ticks")
      [ -n "$t" ] && ticks=$t
    fi
    sleep 0.02
  done
  wait "$cmd"
  cat "$out/cmd.out"
  echo "server $name cpu $((ticks * 1000 / $(getconf CLK_TCK))) ms"
}

echo "== filling the mailbox: 1000 messages of about 20 KB"
python3 "$py" fill 1000 20000
# Dovecot indexes a new Maildir on first access; that pass is not measured.
python3 "$py" pop >/dev/null

echo "== POP3: TVekPOP (LIST + RETR + parse) against poplib (LIST + RETR), plain / STLS / TLS, alternating, median of $rounds rounds"
echo "(both clocks run from the message count to the last message; setup_ms and session_ms show the rest of TVekPOP's session)"
declare -A pop_ours pop_py pop_py_parse
for sec in plain stls tls; do
  case $sec in plain) arg=0 ;; stls) arg=1 ;; tls) arg=2 ;; esac
  ours=(); theirs=(); theirs_parse=()
  run_ours() {
    res=$(with_server_cpu pop3 nobody "$bench" "--benchmark_filter=Pop3RetrieveAll/$arg/")
    line=$(echo "$res" | grep '^Pop3RetrieveAll')
    echo "TVekPOP $sec: $line; $(echo "$res" | tail -1)"
    ours+=("$(echo "$line" | bench_rate)")
  }
  run_theirs() {
    res=$(with_server_cpu pop3 nobody python3 "$py" pop "$sec")
    line=$(echo "$res" | head -1); echo "$line; $(echo "$res" | tail -1)"; theirs+=("$(echo "$line" | py_rate)")
    line=$(python3 "$py" pop-parse "$sec"); echo "$line"; theirs_parse+=("$(echo "$line" | py_rate)")
  }
  for r in $(seq 1 "$rounds"); do
    # The order swaps every round so that neither side always runs first.
    if [ $((r % 2)) = 1 ]; then run_ours; run_theirs; else run_theirs; run_ours; fi
  done
  pop_ours[$sec]=$(median "${ours[@]}"); pop_py[$sec]=$(median "${theirs[@]}"); pop_py_parse[$sec]=$(median "${theirs_parse[@]}")
done

pop_summary() {
  local sec
  for sec in plain stls tls; do
    echo "POP3 $sec (medians): TVekPOP ${pop_ours[$sec]}, poplib ${pop_py[$sec]} (ratio $(ratio "${pop_ours[$sec]}" "${pop_py[$sec]}")), poplib + email parsing ${pop_py_parse[$sec]} (ratio $(ratio "${pop_ours[$sec]}" "${pop_py_parse[$sec]}"))"
  done
}

if [ "${2:-}" = "pop" ]; then
  echo "== summary (messages per second); load average $(cut -d' ' -f1-3 /proc/loadavg)"
  pop_summary
  exit 0
fi

echo "== SMTP: TVekSMTP against smtplib, 200 messages with two attachments, STARTTLS + AUTH, median of $rounds rounds"
echo "(smtplib's line shows its wall and CPU seconds: with TCP_NODELAY it waits only for the server)"
ours=(); theirs=()
for r in $(seq 1 "$rounds"); do
  line=$("$bench" --benchmark_filter=Smtp 2>/dev/null | grep '^SmtpSend')
  echo "TVekSMTP: $line"
  ours+=("$(echo "$line" | bench_rate)")
  line=$(python3 "$py" smtp 200); echo "$line"; theirs+=("$(echo "$line" | py_rate)")
done
smtp_ours=$(median "${ours[@]}"); smtp_py=$(median "${theirs[@]}")

echo "== summary (messages per second); load average $(cut -d' ' -f1-3 /proc/loadavg)"
pop_summary
echo "SMTP (medians): TVekSMTP $smtp_ours, smtplib $smtp_py (ratio $(ratio "$smtp_ours" "$smtp_py"))"

echo "== send: ravenpost-cli send of 200 queued messages of about 100 KB against smtplib, alternating"
"$here/bench/transport/send_row.sh" "$out/cli/ravenpost-cli" 200 100000 "${BENCH_ROUNDS:-5}" || true
