#!/usr/bin/env bash
# Runs the Qtractor check beside the source tree (../shared/hosts/qtractor/) on the built Brennik.clap; the
# check prints what it found. Skips (exit 77) where the check or a program it needs is absent.
# usage: qtractor-check.sh CHECK_SCRIPT CLAP
set -u
check=$1 clap=$2
if [ ! -f "$check" ]; then
    echo "SKIP: no Qtractor check at $check"
    exit 77
fi
for program in qtractor jackd jack_lsp Xvfb xdotool gcc python3; do
    if ! command -v "$program" >/dev/null; then
        echo "SKIP: $program is not installed (Debian packages qtractor jackd2 xvfb xdotool gcc python3)"
        exit 77
    fi
done
bash "$check" "$clap"
