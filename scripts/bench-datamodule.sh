#!/usr/bin/env bash
# Access-layer benchmarks on a 1 GiB mailbox of 100,000 messages of 10 KB:
#   1. ListCurrentMailbox into a view that draws nothing, against reading the
#      whole file once (in the program, and with cat to /dev/null, cached);
#      the listing reads only the header blocks, so the ratio must stay
#      below 0.5.
#   2. OpenCurrentMailbox on the packed mailbox against one copy of it (in
#      the program without and with a sync, and with cp).
#   scripts/bench-datamodule.sh      (RP_BENCH_DIR: where the mailbox goes,
#                                     default /var/tmp; it is deleted after)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" "$here/bench/datamodule/packages.txt"
out=${BENCH_BUILD_DIR:-$here/build-datamodule-bench}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_UI=OFF \
  -DRP_BUILD_TESTS=OFF -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_datamodule

dir=$(mktemp -d "${RP_BENCH_DIR:-/var/tmp}/rp-datamodule-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$out/bench/datamodule/bench_datamodule" gen "$dir" 100000 10240
big="$dir/mail/Big.rvm"

cat "$big" >/dev/null  # into the page cache
t0=$(date +%s.%N); cat "$big" >/dev/null; t1=$(date +%s.%N)
cat_s=$(echo "$t1 - $t0" | bc)
t0=$(date +%s.%N); cp "$big" "$dir/copy.rvm"; t1=$(date +%s.%N)
cp_s=$(echo "$t1 - $t0" | bc)
rm -f "$dir/copy.rvm"
echo "cat to /dev/null: $cat_s s; cp: $cp_s s"

"$out/bench/datamodule/bench_datamodule" run "$dir" --benchmark_out="$dir/result.json" \
  --benchmark_out_format=json
python3 - "$dir/result.json" "$cat_s" "$cp_s" <<'PY'
import json, sys
r = {b["name"].split("/iterations")[0]: b["real_time"] / 1000.0 for b in json.load(open(sys.argv[1]))["benchmarks"]}
cat_s, cp_s = float(sys.argv[2]), float(sys.argv[3])
lst = r["BM_ListCurrentMailbox"]
print(f"list: {lst:.3f} s; read whole file: {r['BM_ReadWholeFile']:.3f} s; cat: {cat_s:.3f} s")
print(f"ratio list / read whole file: {lst / r['BM_ReadWholeFile']:.3f}; list / cat: {lst / cat_s:.3f} (must be < 0.5)")
op = r["BM_OpenCurrentMailbox"]
print(f"open as current: {op:.3f} s; copy: {r['BM_CopyFile/0']:.3f} s; copy+sync: {r['BM_CopyFile/1']:.3f} s; cp: {cp_s:.3f} s")
print(f"ratio open / copy: {op / r['BM_CopyFile/0']:.2f}; open / (copy+sync): {op / r['BM_CopyFile/1']:.2f}; open / cp: {op / cp_s:.2f}")
sys.exit(0 if lst / cat_s < 0.5 else 1)
PY
