#!/usr/bin/env bash
# Installs the build into a fresh prefix with "cmake --install" and checks
# that every file a desktop and a packager expect is in place and sound, and
# that nothing else is installed:
#   check-install.sh BUILD_DIR PREFIX WITH_UI(0|1)
set -uo pipefail
build=$1
prefix=$2
with_ui=$3
failures=0
checks=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
check() {  # check TEXT COMMAND...: runs the command, counts a failure when it fails
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$what"
}

rm -rf "$prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  echo "FAILED: cmake --install"
  exit 1
fi

share=$prefix/share
expected=(
  bin/ravenpost-cli
  share/applications/ravenpost.desktop
  share/metainfo/org.ravenpost.ravenpost.metainfo.xml
  share/icons/hicolor/scalable/apps/ravenpost.svg
  share/icons/hicolor/16x16/apps/ravenpost.png
  share/icons/hicolor/32x32/apps/ravenpost.png
  share/icons/hicolor/48x48/apps/ravenpost.png
  share/icons/hicolor/128x128/apps/ravenpost.png
  share/man/man1/ravenpost-cli.1
  share/ravenpost/scripts/mail-servers.sh
  share/ravenpost/scripts/mail-servers/dovecot.conf.in
  share/ravenpost/scripts/mail-servers/main.cf.in
  share/ravenpost/scripts/mail-servers/master.cf.in
)
if [ "$with_ui" = 1 ]; then
  expected+=(bin/ravenpost libexec/ravenpost/ravenpost-desktop share/man/man1/ravenpost.1)
fi

# Exactly these files: no test, benchmark or library comes along.
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
check "installed files differ from the expected list:
$(diff <(echo "$wanted") <(echo "$installed"))" test "$installed" = "$wanted"

for program in bin/ravenpost-cli $([ "$with_ui" = 1 ] && echo bin/ravenpost); do
  check "$program is not executable" test -x "$prefix/$program"
  check "$program --version does not run" "$prefix/$program" --version
done
if [ "$with_ui" = 1 ]; then
  # A second start loads only the launcher: no toolkit library.
  check "bin/ravenpost links Qt" bash -c "! readelf -d '$prefix/bin/ravenpost' | grep -q 'libQt'"
  check "bin/ravenpost --version does not reach the desktop program" \
    bash -c "'$prefix/bin/ravenpost' --version | grep -q '^ravenpost '"
fi
check "the demo's mail-servers.sh is not executable" test -x "$share/ravenpost/scripts/mail-servers.sh"

# PNG width and height are the big-endian words at bytes 16 and 20.
for size in 16 32 48 128; do
  png=$share/icons/hicolor/${size}x${size}/apps/ravenpost.png
  dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{ printf "%d %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  check "$png is $dims, not ${size}x${size}" test "$dims" = "$size $size"
done
check "the scalable icon is not an SVG" grep -q '<svg ' "$share/icons/hicolor/scalable/apps/ravenpost.svg"

desktop=$share/applications/ravenpost.desktop
for tool in desktop-file-validate appstreamcli groff; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages-test.txt installs it)"
done
check "desktop-file-validate refuses the desktop entry" desktop-file-validate "$desktop"
for line in 'Name=Raven Post' 'GenericName=Mail Client' 'Categories=Network;Email;' \
  'MimeType=x-scheme-handler/mailto;' 'Icon=ravenpost' 'Type=Application'; do
  check "the desktop entry lacks '$line'" grep -qxF "$line" "$desktop"
done
check "the desktop entry's Exec does not take a URL (%u)" grep -qE '^Exec=ravenpost .*%u$' "$desktop"
check "appstreamcli refuses the metainfo" appstreamcli validate --no-net "$share/metainfo/org.ravenpost.ravenpost.metainfo.xml"

# The manual pages: well-formed, and listing every command, the exit
# statuses and the files.
man=$share/man/man1
for page in "$man"/*.1; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  check "groff warns about $page: $warnings" test -z "$warnings"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' FILES 'SEE ALSO'; do
    check "$page has no $section section" grep -qx "\\.SH $section" "$page"
  done
done
commands=$("$prefix/bin/ravenpost-cli" --help | sed -n '/^Commands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' | sort -u)
check "ravenpost-cli --help lists no commands" test -n "$commands"
for c in $commands; do
  check "ravenpost-cli.1 has no section for '$c'" grep -qx "\\.SS $c" "$man/ravenpost-cli.1"
done
for status in 0 1 2 64; do
  check "ravenpost-cli.1 does not list exit status $status" \
    grep -qx "\\\\fB$status\\\\fR" "$man/ravenpost-cli.1"
done
check "ravenpost-cli.1 does not name the lock file" grep -q 'ravenpost\.lock' "$man/ravenpost-cli.1"
if [ "$with_ui" = 1 ]; then
  for word in 'ForceHomeDir' 'NewMail' 'DA3_Options.ini'; do
    check "ravenpost.1 does not mention $word" grep -q "$word" "$man/ravenpost.1"
  done
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
