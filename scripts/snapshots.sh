#!/usr/bin/env bash
# Builds with the tests and writes pictures of the editor's states to build-tests/snapshots/:
# one test per picture (test suites named *Snapshot, and the hosted editors).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
source "$root/scripts/ccache-env.sh"

build="$root/build-tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENNIK_TESTS=ON -DBRENNIK_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
rm -rf "$build/snapshots"
(cd "$build" && xvfb-run -a -s "-screen 0 3840x2400x24" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -R 'Snapshot\.|^HostedEditor\.')
echo "Snapshots in $build/snapshots:"
ls "$build/snapshots"
