#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded number of inputs,
# starting from its seed corpus in fuzz/corpus/<name>/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/ccache-env.sh"
runs="${BRENNIK_FUZZ_RUNS:-20000}"
# The targets that read XML text get inputs up to 256 KB, enough to nest elements tens of
# thousands of levels deep; a fixed length limit keeps the bounded runs from starting small.
# A run ends after its inputs or after 60 s, whichever comes first, so a slow machine fuzzes less
# but never fails for it; an input counts as a hang only after 300 s, far beyond what any input
# takes on a loaded machine.
xml_targets=" bank_reader favorites_reader plugin_state preset_reader "

shopt -s nullglob
sources=("$root"/fuzz/*.cpp)
if [ ${#sources[@]} -eq 0 ]; then
    echo "fuzz: no targets"
    exit 0
fi

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENNIK_FUZZ=ON >/dev/null
# The fuzz targets and the AddressSanitizer ui suite in one build, so the two keep every core busy.
cmake --build "$build" --parallel "$(nproc)" --target brennik_fuzz_all brennik_ui_asan_tests \
    brennik_program_asan_tests

# One fuzz run per target, as many at a time as there are cores: each run is single-threaded
# and bounded by its own inputs and time, so running them side by side changes no run.
run_target() {
    local name="$1"
    local work="$build/corpus-work/$name"
    rm -rf "$work"
    mkdir -p "$work"
    local seeds="$root/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    local lengths=(-max_len=65536)
    [[ "$xml_targets" == *" $name "* ]] && lengths=(-max_len=262144 -len_control=0)
    if (cd "$build" && ASAN_OPTIONS=detect_leaks=0 "./fuzz/fuzz_$name" -runs="$runs" "${lengths[@]}" \
            -rss_limit_mb=2048 -timeout=300 -max_total_time=60 -seed=1 "$work" $seeds >"$build/fuzz-$name.log" 2>&1); then
        echo ok >"$build/fuzz-$name.status"
    else
        echo failed >"$build/fuzz-$name.status"
    fi
}

names=()
for src in "${sources[@]}"; do
    names+=("$(basename "$src" .cpp)")
done
slots="$(nproc)"
running=0
for name in "${names[@]}"; do
    rm -f "$build/fuzz-$name.status"
    echo "fuzz: $name ($runs inputs)"
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$slots" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

passed=0
failed=0
for name in "${names[@]}"; do
    if [ "$(cat "$build/fuzz-$name.status" 2>/dev/null)" = ok ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "fuzz: $name failed"
        tail -n 40 "$build/fuzz-$name.log"
    fi
done
echo "fuzz: $passed passed, $failed failed"

# The ui suite once under AddressSanitizer (the shared code of this tree is instrumented).
ui_status=0
(cd "$build" && ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 xvfb-run -a -s "-screen 0 3840x2400x24" \
    ./tests/brennik_ui_asan_tests >"$build/ui-asan.log" 2>&1) || ui_status=$?
tail -n 3 "$build/ui-asan.log"
if [ "$ui_status" -ne 0 ]; then
    grep -A 30 -m 1 "ERROR: AddressSanitizer\|FAILED" "$build/ui-asan.log" || true
fi
# Programs picked on several threads at once against the library changing and the host saving, round
# after round, under AddressSanitizer.
program_status=0
(cd "$build" && ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 DISPLAY=no-display \
    ./tests/brennik_program_asan_tests --gtest_repeat=3 >"$build/program-asan.log" 2>&1) ||
    program_status=$?
tail -n 3 "$build/program-asan.log"
if [ "$program_status" -ne 0 ]; then
    grep -A 30 -m 1 "ERROR: AddressSanitizer\|FAILED" "$build/program-asan.log" || true
fi
[ "$failed" -eq 0 ] && [ "$ui_status" -eq 0 ] && [ "$program_status" -eq 0 ]
