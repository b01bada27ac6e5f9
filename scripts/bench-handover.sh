#!/usr/bin/env bash
# Hand-over benchmark: a second start of the desktop program that hands a
# mail link to the instance already running, timed from exec to exit,
# against "ravenpost-cli --version" in the same loop (bench/alternate.py,
# BENCH_ROUNDS rounds, default 7; target: at most three times its time).
# The running instance has a mail tree of HANDOVER_BENCH_FOLDERS folders
# (default 500); a second row compares the hand-over with the desktop
# program's own "--version" (its libraries loaded, nothing else). Before timing, one second start runs under strace and the
# row fails when it touched anything in the mail tree.
#   scripts/bench-handover.sh
# BENCH_BUILD_DIR: a configured build tree with the desktop program (default
# build/); RP_BENCH_DIR: where the temporary home goes (default /var/tmp).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$here/build}
ninja -C "$build" ravenpost ravenpost-desktop ravenpost-cli >/dev/null
prog="$build/ui/ravenpost"
cli="$build/cli/ravenpost-cli"
rounds=${BENCH_ROUNDS:-7}
folders=${HANDOVER_BENCH_FOLDERS:-500}
dir=$(mktemp -d "${RP_BENCH_DIR:-/var/tmp}/rp-handover-bench.XXXXXX")
first=""
cleanup() {
  # The running instance has composers open: it is stopped, not asked.
  if [ -n "$first" ]; then kill -9 "$first" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

home="$dir/home"
mkdir -p "$home/mail" "$dir/run"
chmod 700 "$dir/run"
for i in $(seq 1 "$folders"); do mkdir "$home/mail/Folder $i.FLD"; done
printf '[Locations]\r\nMail=%s/mail/\r\nAttachments=%s/att/\r\n[Options]\r\nVerifyDefClient=0\r\n' \
  "$home" "$home" >"$home/DA3_Options.ini"
export XDG_RUNTIME_DIR="$dir/run" QT_QPA_PLATFORM=offscreen

"$prog" -ForceHomeDir "$home" >"$dir/first.log" 2>&1 &
first=$!
for _ in $(seq 1 300); do
  compgen -G "$dir/run/ravenpost-*" >/dev/null && break
  sleep 0.1
done
compgen -G "$dir/run/ravenpost-*" >/dev/null || { echo "the first instance never listened"; exit 1; }
echo "== running instance: pid $first, $folders folders in its mail tree"

link='mailto:ann@example.org?subject=Bench%20hand-over'
second="'$prog' -ForceHomeDir '$home' -NewMail '$link'"
if command -v strace >/dev/null; then
  strace -f -qq -e trace=%file -o "$dir/trace" "$prog" -ForceHomeDir "$home" -NewMail "$link"
  touched=$(grep -c "$home/mail" "$dir/trace" || true)
  echo "second start: $(grep -c . "$dir/trace") file calls, $touched in the mail tree"
  [ "$touched" = 0 ] || { echo "the second start read the mail tree"; exit 1; }
else
  echo "strace is not installed: the mail tree check is skipped"
fi

status=0
python3 "$here/bench/alternate.py" --name handover --rounds "$rounds" --target 3 \
  --project "$second" --anchor "'$cli' --version" || status=$?
# Against the desktop program's own start (loading its libraries): the same
# hand-over against "ravenpost-desktop --version", which ends before
# anything of its own runs (no target of the issue; 1.5x shown). ravenpost
# itself is a launcher without the toolkit, so the hand-over should be far
# below it.
python3 "$here/bench/alternate.py" --name handover-vs-own-start --rounds "$rounds" --target 1.5 \
  --project "$second" --anchor "'$build/ui/ravenpost-desktop' --version" || true
exit $status
