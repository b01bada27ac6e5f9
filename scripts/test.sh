#!/usr/bin/env bash
# Installs what is missing, checks the C++ format, builds, and runs every
# test: the unit and window tests, then the integration tests against real
# mail servers started on 127.0.0.1 for the run. It also builds a plain
# Release tree with the default generator (build-release/), which links in
# another order than the development build: only built, its tests are the
# same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" "$root/scripts/packages-build.txt" "$root/scripts/packages-test.txt"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
build=${RP_BUILD_DIR:-$root/build}
release=${RP_RELEASE_BUILD_DIR:-$root/build-release}
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$release" -j "$(nproc 2>/dev/null || echo 2)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
if [ -x "$root/scripts/with-test-servers.sh" ]; then
  "$root/scripts/with-test-servers.sh" ctest --output-on-failure -j 2 --timeout 600
else
  ctest --output-on-failure -j 2 --timeout 600
fi
