#!/usr/bin/env bash
# Main window benchmarks on a mailbox of 100,000 messages (offscreen):
#   1. selecting the mailbox in the window until its list is painted,
#      against opening and listing it through the access layer alone; the
#      window may add at most 50%;
#   2. paging the list from the first row to the last.
#   scripts/bench-mainwindow.sh   (RP_BENCH_DIR: where the mailbox goes,
#                                  default /var/tmp; deleted afterwards;
#                                  RP_BENCH_MESSAGES, RP_BENCH_BODY: size)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-mainwindow-bench}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_TESTS=OFF \
  -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_mainwindow

dir=$(mktemp -d "${RP_BENCH_DIR:-/var/tmp}/rp-mainwindow-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$out/bench/mainwindow/bench_mainwindow" gen "$dir" "${RP_BENCH_MESSAGES:-100000}" "${RP_BENCH_BODY:-2048}"
cat "$dir/mail/Big.rvm" >/dev/null  # into the page cache
"$out/bench/mainwindow/bench_mainwindow" run "$dir" --benchmark_out="$dir/result.json" \
  --benchmark_out_format=json
python3 - "$dir/result.json" <<'PY'
import json, sys
r = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
lst, win, scr = r["BM_ListOnly"], r["BM_WindowSelect"], r["BM_ScrollTopToBottom"]
print(f"open+list alone: {lst:.0f} ms; select in the window until painted: {win:.0f} ms")
print(f"window / listing alone: {win / lst:.2f} (target: at most 1.50)")
print(f"scroll from top to bottom: {scr:.0f} ms")
sys.exit(0 if win / lst <= 1.5 else 1)
PY
