#!/usr/bin/env bash
# Builds everything with the tests and runs them: unit suites, the deliverables through
# their hosts, the ThreadSanitizer suite and bounded fuzz runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
source "$root/scripts/ccache-env.sh"
jobs="$(nproc)"

build="$root/build-tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENNIK_TESTS=ON -DBRENNIK_BENCH=ON
cmake --build "$build" --parallel "$jobs"
# A screen large enough for the editor at 200 %.
(cd "$build" && xvfb-run -a -s "-screen 0 3840x2400x24" ctest --output-on-failure --parallel "$jobs" --timeout 900)

# The ThreadSanitizer suite, once, in a build of its own (everything instrumented).
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENNIK_TSAN=ON -DBRENNIK_TESTS=OFF >/dev/null
cmake --build "$tsan" --parallel "$jobs" --target brennik_tsan_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$tsan/tests/brennik_tsan_tests"

bash "$root/scripts/fuzz.sh"
