#!/usr/bin/env bash
# Reopens Ardour sessions saved after picking a factory program and editing two values: every value
# must come back as saved, over two reopens. Skips (exit 77) where Ardour or the check is absent.
# usage: ardour-reopen.sh CHECK_SCRIPT BUNDLE [PROGRAM...]
set -u
check=$1 bundle=$2
shift 2
if [ ! -f "$check" ]; then
    echo "SKIP: no Ardour reopen check at $check"
    exit 77
fi
if ! command -v "${ARDOUR_LUA:-ardour7-lua}" >/dev/null; then
    echo "SKIP: ${ARDOUR_LUA:-ardour7-lua} is not installed (Debian package ardour)"
    exit 77
fi
bash "$check" "$bundle" "$@"
