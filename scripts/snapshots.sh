#!/usr/bin/env bash
# Builds with the tests and writes pictures of the editor's states to build-tests/snapshots/:
# one test per picture (test suites named *Snapshot, and the hosted editors). The two pictures
# at the top of the README are copied to docs/ when their states passed. A failed state is named
# at the end, after every picture was written, and the script exits non-zero.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
source "$root/scripts/ccache-env.sh"

build="$root/build-tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENNIK_TESTS=ON -DBRENNIK_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
rm -rf "$build/snapshots"
status=0
(cd "$build" && xvfb-run -a -s "-screen 0 3840x2400x24 -noreset" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -R 'Snapshot\.|^HostedEditor\.|^HostedTyping\.') || status=$?
# The states whose test failed; their pictures, if written, are not to be trusted.
failed=()
if [ "$status" -ne 0 ] && [ -f "$build/Testing/Temporary/LastTestsFailed.log" ]; then
    mapfile -t failed < <(cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log")
fi
echo "Snapshots in $build/snapshots:"
ls "$build/snapshots" 2>/dev/null || true
# The README's pictures of the editor, playing a factory preset in each engine, copied only from
# states that passed.
mkdir -p "$root/docs"
for state in Classic Modern; do
    picture="$build/snapshots/brennik-${state,,}.png"
    if printf '%s\n' "${failed[@]}" | grep -qx "ReadmeSnapshot\.$state"; then
        echo "Not copied: ReadmeSnapshot.$state failed"
    elif [ "$status" -ne 0 ] && [ ${#failed[@]} -eq 0 ]; then
        echo "Not copied: ctest failed without naming its failed tests"
    elif [ -f "$picture" ]; then
        cp "$picture" "$root/docs/"
        echo "README picture: $root/docs/$(basename "$picture")"
    else
        echo "Not copied: no $(basename "$picture")"
    fi
done
if [ "$status" -ne 0 ]; then
    echo "Failed states:"
    if [ ${#failed[@]} -gt 0 ]; then printf '  %s\n' "${failed[@]}"; else echo "  (ctest exited with $status)"; fi
    exit "$status"
fi
