#!/usr/bin/env bash
# Runs one of the Ardour checks beside the source tree (../shared/hosts/ardour/) on the built bundle; the
# check prints what it found. Skips (exit 77) where Ardour or the check is absent.
# usage: ardour-check.sh CHECK_SCRIPT BUNDLE [PROGRAM...]
# environment: ONLY_APART_IN: for check-inactive.sh, the places (comma-separated, as it names them) where values may
# be apart from what was chosen; every other place must hold it, and every run must finish and reopen.
set -u
check=$1 bundle=$2
shift 2
if [ ! -f "$check" ]; then
    echo "SKIP: no Ardour check at $check"
    exit 77
fi
if ! command -v "${ARDOUR_LUA:-ardour7-lua}" >/dev/null; then
    echo "SKIP: ${ARDOUR_LUA:-ardour7-lua} is not installed (Debian package ardour)"
    exit 77
fi
if [ -z "${ONLY_APART_IN:-}" ]; then
    bash "$check" "$bundle" "$@"
    exit
fi
out=$(bash "$check" "$bundle" "$@")
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] && exit 0
[ "$status" -eq 1 ] || exit "$status"
printf '%s\n' "$out" | python3 -c '
import re, sys
allowed = {p.strip() for p in sys.argv[1].split(",")}
ok = True
for line in sys.stdin:
    line = line.rstrip("\n")
    if not line or line.startswith(" ") or line.endswith("every value as chosen, saved and reopened"):
        continue
    m = re.match(r"^.*: values apart: (.*)$", line)
    places = [re.sub(r" \d+$", "", p) for p in m.group(1).split("; ")] if m else None
    if places is None or any(p not in allowed for p in places):
        print("apart beyond %s: %s" % (", ".join(sorted(allowed)), line))
        ok = False
sys.exit(0 if ok else 1)
' "$ONLY_APART_IN"
