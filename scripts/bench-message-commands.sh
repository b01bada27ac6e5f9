#!/usr/bin/env bash
# The main window's message commands on large mailboxes, each alternating
# with its anchor in one run (medians of ROUNDS rounds, load average):
#   1. deleting 1,000 selected messages of a 100,000-message mailbox into a
#      Trash of 100,000 messages (about 1 GiB each), against one cp of the
#      Trash file: at most three times its time;
#   2. marking 1,000 selected messages read, against listing the mailbox
#      once.
#   scripts/bench-message-commands.sh   (RP_BENCH_DIR: where the mailboxes
#                                        go, default /var/tmp, about 4 GiB,
#                                        deleted afterwards; RP_BENCH_ROUNDS,
#                                        RP_BENCH_MESSAGES, RP_BENCH_BODY)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-mainwindow-bench}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_TESTS=OFF \
  -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_message_commands

dir=$(mktemp -d "${RP_BENCH_DIR:-/var/tmp}/rp-message-commands-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$out/bench/mainwindow/bench_message_commands" gen "$dir" "${RP_BENCH_MESSAGES:-100000}" \
  "${RP_BENCH_BODY:-10600}"
"$out/bench/mainwindow/bench_message_commands" run "$dir" "${RP_BENCH_ROUNDS:-5}" 1000
