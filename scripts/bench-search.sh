#!/usr/bin/env bash
# Message search benchmark: 100,000 messages of about 10 KB in twenty
# mailboxes, and the same messages exported one file each (qdb export). Each
# row alternates the program and its anchor (BENCH_ROUNDS rounds, default 5;
# the build row 3) with the page cache warm, and prints every round, the
# medians, their ratio and the load average:
#   index     ravenpost-cli search WORD --subject --from --body with the index
#             built, against LC_ALL=C grep -ril WORD over the export (target:
#             well under one second, and at most 0.5x grep's time)
#   noindex   the same search with --no-index against the same grep (no target)
#   build     ravenpost-cli search-index rebuild against cat of the mailboxes
#             to /dev/null (no target)
#   size      the index's size as a share of the mailboxes'
#   scripts/bench-search.sh [ROW...]   (default: all four)
# RP_BENCH_DIR: where the mail folder, the export and the cache go (default
# /var/tmp; deleted after). SEARCH_BENCH_MESSAGES: the number of messages
# (default 100000).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_BUILD_DIR:-$here/build-search-bench}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_UI=OFF \
  -DRP_BUILD_TESTS=OFF -DRP_BUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_search_gen ravenpost-cli >/dev/null

rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(index noindex build size)
rounds=${BENCH_ROUNDS:-5}
messages=${SEARCH_BENCH_MESSAGES:-100000}
word=zanzibarquux
cli="$out/cli/ravenpost-cli"
dir=$(mktemp -d "${RP_BENCH_DIR:-/var/tmp}/rp-search-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/export" "$dir/cache"
export XDG_CACHE_HOME="$dir/cache"
printf '[Locations]\r\nMail=%s/mail/\r\n' "$dir" >"$dir/home/DA3_Options.ini"

echo "== generating $messages messages of about 10 KB in 20 mailboxes, and their export"
"$out/bench/search/bench_search_gen" "$dir/mail" "$dir/work" 20 $((messages / 20)) 10240 "$word"
for box in "$dir"/mail/*.rvm; do
  name=$(basename "$box" .rvm)
  mkdir -p "$dir/export/$name"
  "$cli" --home "$dir/home" qdb export "$box" "$dir/export/$name" >/dev/null
done
echo "mailboxes: $(du -sb "$dir/mail" | cut -f1) bytes; export: $(find "$dir/export" -type f | wc -l) files"
cat "$dir"/mail/*.rvm >/dev/null
find "$dir/export" -type f -exec cat {} + >/dev/null

grep_cmd="LC_ALL=C grep -ril '$word' '$dir/export' >/dev/null"
search_cmd="'$cli' --home '$dir/home' search '$word' --subject --from --body >/dev/null"
alternate="python3 $here/bench/alternate.py"
status=0
hits_grep=$(LC_ALL=C grep -ril "$word" "$dir/export" | wc -l)

for row in "${rows[@]}"; do
  case $row in
    index)
      echo "== search with the index built, against grep -ril over the export"
      "$cli" --home "$dir/home" search-index rebuild
      hits=$("$cli" --home "$dir/home" search "$word" --subject --from --body | wc -l)
      echo "results: $hits (grep: $hits_grep files)"
      "$cli" --home "$dir/home" search-index status
      $alternate --rounds "$rounds" --name "search, index" --target 0.5 --anchor "$grep_cmd" \
        --project "$search_cmd" || status=1
      t0=$(date +%s.%N); eval "$search_cmd"; t1=$(date +%s.%N)
      wall=$(echo "$t1 - $t0" | bc)
      echo "search, index: one more run took $wall s wall (target: under 1 s)"
      [ "$(echo "$wall < 1" | bc)" = 1 ] || status=1
      ;;
    noindex)
      echo "== search without the index, against grep -ril over the export (no target)"
      $alternate --rounds "$rounds" --name "search, no index" --target 1000 \
        --anchor "$grep_cmd" \
        --project "'$cli' --home '$dir/home' search '$word' --subject --from --body --no-index >/dev/null" || true
      ;;
    build)
      echo "== building the index, against cat of the mailboxes (no target)"
      $alternate --rounds "${BUILD_ROUNDS:-3}" --name "index build" --target 1000 \
        --anchor "cat '$dir'/mail/*.rvm >/dev/null" \
        --project "'$cli' --home '$dir/home' search-index rebuild" || true
      ;;
    size)
      "$cli" --home "$dir/home" search-index status >/dev/null
      [ -d "$dir/cache/ravenpost" ] || "$cli" --home "$dir/home" search-index rebuild
      mail_b=$(du -sb "$dir/mail" | cut -f1)
      idx_b=$(du -sb "$dir/cache/ravenpost" | cut -f1)
      echo "== index size: $idx_b bytes for $mail_b bytes of mailboxes ($(echo "scale=1; 100 * $idx_b / $mail_b" | bc)%)"
      ;;
    *)
      echo "unknown row: $row" >&2
      exit 64
      ;;
  esac
done
exit $status
