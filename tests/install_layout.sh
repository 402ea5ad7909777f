#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
check() { if ! "$@"; then echo "FAIL: $*"; fail=1; fi; }
check test -x "$prefix/bin/kavlin"
check test -f "$prefix/share/applications/kavlin.desktop"
check test -f "$prefix/share/icons/hicolor/scalable/apps/kavlin.svg"
check desktop-file-validate "$prefix/share/applications/kavlin.desktop"
check grep -qx 'Name=Kavlin' "$prefix/share/applications/kavlin.desktop"
check grep -q '^Comment\[ru\]=' "$prefix/share/applications/kavlin.desktop"
check grep -q '^Categories=.*Education;' "$prefix/share/applications/kavlin.desktop"
check grep -qx 'Icon=kavlin' "$prefix/share/applications/kavlin.desktop"
[[ $fail == 0 ]] && echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
exit $fail
