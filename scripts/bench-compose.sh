#!/usr/bin/env bash
# Composer benchmark (offscreen): "Reply quoted" on a message with a 2 MB
# body and 20 attachments until the composer is shown, against LoadMessage
# of that message alone; the composer may take at most three times as long.
#   scripts/bench-compose.sh   (RP_BENCH_DIR: where the home folder goes,
#                               default /var/tmp; deleted afterwards)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-compose-bench}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_TESTS=OFF \
  -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_compose

dir=$(mktemp -d "${RP_BENCH_DIR:-/var/tmp}/rp-compose-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$out/bench/compose/bench_compose" "$dir" --benchmark_out="$dir/result.json" \
  --benchmark_out_format=json
python3 - "$dir/result.json" <<'PY'
import json, sys
r = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
load, reply = r["BM_LoadOnly"], r["BM_QuotedReply"]
print(f"LoadMessage alone: {load:.1f} ms; quoted reply until shown: {reply:.1f} ms")
print(f"reply / load: {reply / load:.2f} (target: at most 3.00)")
sys.exit(0 if reply / load <= 3.0 else 1)
PY
