#!/usr/bin/env bash
# Builds the mailbox engine fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#   scripts/fuzz-store.sh [SECONDS_EACH]   (default 180)
# Seeds: the mailbox samples of tests/data/store. Crashes go to
# build-fuzz-store/artifacts-<target>; each one found is kept as a fixture in
# tests/data/store/invalid-*.rvm (the corruption test reads them all).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-180}
out=${FUZZ_BUILD_DIR:-$here/build-fuzz-store}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DRP_BUILD_UI=OFF -DRP_BUILD_TESTS=OFF -DRP_BUILD_FUZZ=ON >/dev/null
ninja -C "$out" fuzz_qdb_open fuzz_qdb_chunk
for t in fuzz_qdb_open fuzz_qdb_chunk; do
  mkdir -p "$out/corpus-$t" "$out/artifacts-$t"
  cp -n "$here"/tests/data/store/*.rvm "$out/corpus-$t/" 2>/dev/null || true
  echo "== $t for $secs s"
  "$out/fuzz/store/$t" -max_total_time="$secs" -max_len=70000 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$out/artifacts-$t/" -print_final_stats=1 "$out/corpus-$t"
done
