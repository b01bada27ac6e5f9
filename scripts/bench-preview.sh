#!/usr/bin/env bash
# Server preview benchmark against a private Dovecot on 127.0.0.1: listing
# 2,000 waiting messages (one UIDL, TOP and LIST for each) with
# `ravenpost-cli preview` against Python's poplib issuing the same commands,
# alternating, median of BENCH_ROUNDS (5) rounds each, with the load average.
# Prints messages per second and the ratio (target: at least poplib's rate).
#   scripts/bench-preview.sh [COUNT]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-bench-transport}

if [ "${1:-}" != "--inner" ]; then
  "$here/scripts/install-deps.sh" "$here/scripts/packages-test.txt"
  cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_UI=OFF -DRP_BUILD_BENCH=ON >/dev/null
  ninja -C "$out" ravenpost-cli
  exec "$here/scripts/with-test-servers.sh" "$0" --inner "${1:-2000}"
fi

exec "$here/bench/preview/preview_row.sh" "$out/cli/ravenpost-cli" "${2:-2000}" "${BENCH_ROUNDS:-5}"
