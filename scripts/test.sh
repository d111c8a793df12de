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
# A screen large enough for the editor at 200 %. The server never resets: between two test
# programs it may have no client, and a reset would refuse the next one's connection.
(cd "$build" && xvfb-run -a -s "-screen 0 3840x2400x24 -noreset" ctest --output-on-failure --parallel "$jobs" --timeout 900)

# The ThreadSanitizer suite, once, in a build of its own (everything instrumented).
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENNIK_TSAN=ON -DBRENNIK_TESTS=OFF >/dev/null
cmake --build "$tsan" --parallel "$jobs" --target brennik_tsan_tests brennik_tsan_vst3_tests
# Through ctest, which gives it the options and the display name it is registered with.
ctest --test-dir "$tsan" --output-on-failure

bash "$root/scripts/fuzz.sh"
