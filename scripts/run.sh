#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program. Extra
# arguments go to ravenpost (for example -ForceHomeDir DIR). With --demo or
# --demo-keep DIR the mail servers of the demo are installed too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lists=("$root/scripts/packages-build.txt")
for a in "$@"; do
  case "$a" in
    --demo | --demo-keep) lists+=("$root/scripts/packages-demo.txt") ;;
  esac
done
"$root/scripts/install-deps.sh" "${lists[@]}"
"$root/scripts/build.sh"
exec "${RP_BUILD_DIR:-$root/build}/ui/ravenpost" "$@"
