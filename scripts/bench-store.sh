#!/usr/bin/env bash
# Mailbox engine benchmarks. Every row runs the project and its anchor
# alternating in one loop (BENCH_ROUNDS rounds, default 5) and prints every
# round, the medians, the ratio against its target and the load average:
#   codec      the chunk codec against LZ4 on mail text in 32 KiB pieces
#              (MB/s of thread CPU time; targets >= 0.65x compressing,
#              >= 0.45x decompressing)
#   openclose  opening and closing a 1 GiB mailbox of 100,000 items against
#              two cp and a sync of the same file (target <= 1.3x the time)
#   ls         ravenpost-cli ls of a 1 GiB mailbox of 100,000 messages, as a
#              whole process, against cat of the file, cached (target <=
#              0.5x the time); twice: with the file's pages read in from
#              the disk, and written 4 KiB at a time
#   lookups    the codec against zlib level 1 and LZ4 on whole corpora, and
#              FindKey + GetItem with and without the cache (no target)
#   scripts/bench-store.sh [ROW...]    (default: codec openclose ls)
# QDB_BENCH_DIR: where the big files go (default /var/tmp; deleted after).
# Exits non-zero when a row misses its target.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" "$here/bench/store/packages.txt" "$here/bench/datamodule/packages.txt"
out=${BENCH_BUILD_DIR:-$here/build-bench}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_UI=OFF \
  -DRP_BUILD_TESTS=OFF -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_qdb bench_qdb_pieces bench_qdb_openclose bench_datamodule ravenpost-cli

rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(codec openclose ls)
rounds=${BENCH_ROUNDS:-5}
alternate="python3 $here/bench/alternate.py --rounds $rounds"
dir=$(mktemp -d "${QDB_BENCH_DIR:-/var/tmp}/rp-store-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
status=0

for row in "${rows[@]}"; do
  case $row in
    codec)
      echo "== codec: chunk codec against LZ4, 32 KiB pieces of mail text"
      "$out/bench/store/bench_qdb_pieces" "$((rounds > 7 ? rounds : 7))" || status=1
      ;;
    openclose)
      echo "== open + close of a 1 GiB mailbox of 100,000 items against two cp + sync"
      big="$dir/big.rvm"
      "$out/bench/store/bench_qdb_openclose" gen "$big" 100000 1073741824
      cat "$big" >/dev/null
      # The engine's run replaces the mailbox file with the merged one; the
      # copies are removed before each run, untimed.
      $alternate --name "open+close" --target 1.3 \
        --setup "rm -f '$big.copy1' '$big.copy2'" \
        --project "'$out/bench/store/bench_qdb_openclose' run '$big'" \
        --anchor "cp '$big' '$big.copy1' && cp '$big.copy1' '$big.copy2' && sync -f '$big.copy2'" || status=1
      rm -f "$big" "$big.copy1" "$big.copy2"
      ;;
    ls)
      echo "== ravenpost-cli ls of a 1 GiB mailbox of 100,000 messages against cat of the file"
      "$out/bench/datamodule/bench_datamodule" gen "$dir/ls" 100000 10240
      printf '[Locations]\r\nMail=%s/ls/mail/\r\n' "$dir" >"$dir/ls/home/DA3_Options.ini"
      big="$dir/ls/mail/Big.rvm"
      # Both read the file from the page cache: cat is the anchor only while
      # it is busy, and a file read from the disk would make it measure the
      # disk. How the cache holds the file matters to both (to mapping it
      # most): pages read in from the disk come in large blocks, pages
      # written a little at a time (a mailbox that grew by appends) one by
      # one. The row runs in each state, set up the same way every time.
      sync -f "$big"
      dd if="$big" iflag=nocache count=0 status=none
      cat "$big" >/dev/null
      $alternate --name "ls, read in from the disk" --target 0.5 --anchor-wait 0.25 \
        --project "'$out/cli/ravenpost-cli' --home '$dir/ls/home' ls Big >/dev/null" \
        --anchor "cat '$big' >/dev/null" || status=1
      dd if="$big" of="$big.new" bs=4k status=none
      mv "$big.new" "$big"
      $alternate --name "ls, written 4 KiB at a time" --target 0.5 --anchor-wait 0.25 \
        --project "'$out/cli/ravenpost-cli' --home '$dir/ls/home' ls Big >/dev/null" \
        --anchor "cat '$big' >/dev/null" || status=1
      rm -rf "$dir/ls"
      ;;
    lookups)
      echo "== codec against zlib and LZ4 on whole corpora, and look-ups"
      QDB_BENCH_DIR=$dir "$out/bench/store/bench_qdb" --benchmark_counters_tabular=true
      ;;
    *)
      echo "unknown row $row (codec, openclose, ls, lookups)" >&2
      exit 64
      ;;
  esac
done
exit $status
