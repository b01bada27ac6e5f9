#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program. Extra
# arguments go to ravenpost (for example -ForceHomeDir DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${RP_BUILD_DIR:-$root/build}/ui/ravenpost" "$@"
