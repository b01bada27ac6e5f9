#!/usr/bin/env bash
# Message-parser benchmark: throughput next to GMime 3 on a generated corpus
# (the two alternating in one loop, BENCH_ROUNDS rounds, default 5; medians
# of thread CPU time and the load average printed), and peak memory on a message with a 50 MB
# attachment (read and parsed the way `ravenpost-cli parse` does, less the
# program's own size). Installs GMime (bench/mime/packages.txt) when missing.
#   scripts/bench-mime.sh                    the alternating rounds
#   scripts/bench-mime.sh [benchmark flags]  the Google benchmark rows instead
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-bench-mime}
"$here/scripts/install-deps.sh" "$here/bench/mime/packages.txt"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_UI=OFF -DRP_BUILD_TESTS=OFF \
  -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_mime
if [ $# -eq 0 ]; then
  "$out/bench/mime/bench_mime" --rounds "${BENCH_ROUNDS:-5}"
else
  "$out/bench/mime/bench_mime" "$@"
fi

big="$out/big-50mb.eml"
[ -f "$big" ] || "$out/bench/mime/bench_mime" --write-big "$big" 50
size=$(stat -c %s "$big")
base_kb=$( { /usr/bin/time -f '%M' "$out/bench/mime/bench_mime" --parse /dev/null >/dev/null; } 2>&1 | tail -1)
rss_kb=$( { /usr/bin/time -f '%M' "$out/bench/mime/bench_mime" --parse "$big" >/dev/null; } 2>&1 | tail -1)
rss_kb=$((rss_kb - base_kb))
echo "peak memory: message $((size / 1048576)) MB, peak RSS $((rss_kb / 1024)) MB, ratio $(awk "BEGIN{printf \"%.2f\", $rss_kb*1024/$size}")"
