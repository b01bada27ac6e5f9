#!/usr/bin/env bash
# Mailbox engine benchmarks, measured side by side in one run:
#   1. the chunk compressor against zlib level 1 and LZ4 on the same mail text
#      (MB/s both ways, size ratio) and FindKey + GetItem of random small items
#      with and without the cache (items/s);
#   2. open and close of a 1 GiB mailbox of 100,000 items against two plain
#      copies of the same file with cp, and the engine's peak memory.
#   scripts/bench-store.sh            (QDB_BENCH_DIR: where the big file goes,
#                                      default /var/tmp; it is deleted after)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" "$here/bench/store/packages.txt"
out=${BENCH_BUILD_DIR:-$here/build-store-bench}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_UI=OFF \
  -DRP_BUILD_TESTS=OFF -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_qdb bench_qdb_openclose

dir=${QDB_BENCH_DIR:-/var/tmp}
export QDB_BENCH_DIR=$dir
echo "== codec and look-ups"
"$out/bench/store/bench_qdb" --benchmark_counters_tabular=true

echo "== open and close of a 1 GiB mailbox, 100,000 items"
big="$dir/qdb-bench-$$.rvm"
trap 'rm -f "$big" "$big.copy1" "$big.copy2"' EXIT
"$out/bench/store/bench_qdb_openclose" gen "$big" 100000 1073741824
for round in 1 2 3; do
  t0=$(date +%s.%N)
  cp "$big" "$big.copy1"
  cp "$big.copy1" "$big.copy2"
  t1=$(date +%s.%N)
  sync -f "$big.copy2"
  t2=$(date +%s.%N)
  rm -f "$big.copy1" "$big.copy2"
  echo "round $round: two cp: $(echo "$t1 - $t0" | bc) s (with sync: $(echo "$t2 - $t0" | bc) s)"
  "$out/bench/store/bench_qdb_openclose" run "$big" | sed "s/^/round $round: engine /"
done
