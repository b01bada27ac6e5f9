#!/usr/bin/env bash
# Address book benchmarks on 20,000 contacts in 40 groups:
#   1. building the completion list against reading the same files with the
#      settings reader alone; the completion list may take at most 1.5 times;
#   2. a vCard import of 500 contacts against WriteContact of the same.
#   scripts/bench-addressbook.sh   (RP_BENCH_DIR: where the home goes,
#                                   default /var/tmp; deleted afterwards)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-addressbook-bench}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_TESTS=OFF \
  -DRP_BUILD_UI=OFF -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_addressbook
dir=$(mktemp -d "${RP_BENCH_DIR:-/var/tmp}/rp-addressbook-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$out/bench/addressbook/bench_addressbook" "$dir" --benchmark_out="$dir/result.json" \
  --benchmark_out_format=json
python3 - "$dir/result.json" <<'PY'
import json, sys
r = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
ini, comp = r["BM_IniReadAlone"], r["BM_CompletionList"]
wr, imp = r["BM_WriteContacts"], r["BM_VCardImport"]
print(f"settings reader alone: {ini:.1f} ms; completion list: {comp:.1f} ms; "
      f"ratio {comp / ini:.2f} (target: at most 1.50)")
print(f"WriteContact x500: {wr:.1f} ms; vCard import x500: {imp:.1f} ms; ratio {imp / wr:.2f}")
sys.exit(0 if comp / ini <= 1.5 else 1)
PY
