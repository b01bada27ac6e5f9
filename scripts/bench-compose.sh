#!/usr/bin/env bash
# Composer benchmark (offscreen): "Reply quoted" on a message with a 2 MB
# body and 20 attachments until the composer is shown, against LoadMessage
# of that message alone; the composer may take at most three times as long.
# The two run in separate processes, alternating, their order swapped every
# round; the medians of wall and CPU time are compared.
#   scripts/bench-compose.sh [ROUNDS]   (default 5)
#   RP_BENCH_DIR: where the home folder goes (default /var/tmp; deleted
#   afterwards); BENCH_BUILD_DIR: an existing build with RP_BUILD_BENCH=ON
#   to use as it is (default: a Release build of its own).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
if [ -n "${BENCH_BUILD_DIR:-}" ]; then
  out=$BENCH_BUILD_DIR
else
  out=$here/build-compose-bench
  cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRP_BUILD_TESTS=OFF \
    -DRP_BUILD_BENCH=ON >/dev/null
fi
ninja -C "$out" bench_compose >/dev/null

dir=$(mktemp -d "${RP_BENCH_DIR:-/var/tmp}/rp-compose-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
python3 - "$out/bench/compose/bench_compose" "$dir" "$rounds" <<'PY'
import json, statistics, subprocess, sys
exe, home, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
def loadavg():
    return " ".join(open("/proc/loadavg").read().split()[:3])
def run(name):
    out = f"{home}/result.json"
    subprocess.run([exe, f"{home}/home", f"--benchmark_filter={name}/",
                    f"--benchmark_out={out}", "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    b = json.load(open(out))["benchmarks"][0]
    if b.get("error_occurred"):
        sys.exit(f"{name}: {b.get('error_message')}")
    return b["real_time"], b["cpu_time"]
print(f"load average before: {loadavg()}")
rows = {"BM_LoadOnly": [], "BM_QuotedReply": []}
for r in range(rounds):
    order = list(rows) if r % 2 == 0 else list(reversed(rows))
    for name in order:
        rows[name].append(run(name))
    print(f"round {r + 1}: " + "; ".join(
        f"{n} {rows[n][-1][0]:.1f} ms wall, {rows[n][-1][1]:.1f} ms CPU" for n in rows))
print(f"load average after: {loadavg()}")
med = {n: (statistics.median(w for w, _ in v), statistics.median(c for _, c in v))
       for n, v in rows.items()}
load, reply = med["BM_LoadOnly"], med["BM_QuotedReply"]
print(f"medians: LoadMessage alone {load[0]:.1f} ms wall, {load[1]:.1f} ms CPU; "
      f"quoted reply until shown {reply[0]:.1f} ms wall, {reply[1]:.1f} ms CPU")
print(f"reply / load: {reply[0] / load[0]:.2f} wall, {reply[1] / load[1]:.2f} CPU "
      f"(target: at most 3.00)")
sys.exit(0 if reply[0] / load[0] <= 3.0 else 1)
PY
