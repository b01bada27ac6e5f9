#!/usr/bin/env bash
# Builds the server-reply fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#   scripts/fuzz-transport.sh [SECONDS]   (default 300)
# Seeds: tests/data/transport/replies/*.bin, each a first byte (bit 0: SMTP,
# else POP3; bit 1: APOP or AUTH), a read size, then the server's words. New
# corpus entries go to build-fuzz-transport/corpus; a crash is written to
# build-fuzz-transport/artifacts and must be kept as a fixture in
# tests/data/transport/replies/fuzz-*.bin with a test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-300}
out=${FUZZ_BUILD_DIR:-$here/build-fuzz-transport}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DRP_BUILD_UI=OFF -DRP_BUILD_TESTS=OFF -DRP_BUILD_FUZZ=ON >/dev/null
ninja -C "$out" fuzz_server_replies
mkdir -p "$out/corpus" "$out/artifacts"
cp -n "$here"/tests/data/transport/replies/*.bin "$out/corpus/" 2>/dev/null || true
"$out/fuzz/transport/fuzz_server_replies" -max_total_time="$secs" -max_len=16384 \
  -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$out/artifacts/" -print_final_stats=1 \
  "$out/corpus"
