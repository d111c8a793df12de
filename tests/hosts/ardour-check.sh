#!/usr/bin/env bash
# Runs one of the Ardour checks beside the source tree (../shared/hosts/ardour/) on the built bundle; the
# check prints what it found. Skips (exit 77) where Ardour or the check is absent.
# usage: ardour-check.sh CHECK_SCRIPT BUNDLE [PROGRAM...]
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
bash "$check" "$bundle" "$@"
