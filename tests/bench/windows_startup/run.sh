#!/usr/bin/env bash
# Builds the windows-e2e configuration's orlu.exe and the bare window, then times their start-up
# under Wine (see startup.py). Not a ctest test: a benchmark, run by hand or by scripts/bench.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$here/build/windows-e2e"
cmake --preset windows-e2e >/dev/null
cmake --build --preset windows-e2e -j "$(nproc)" --target orlu bench_bare_window
exec python3 "$here/tests/bench/windows_startup/startup.py" \
    --orlu "$build/app/test_channel/orlu.exe" \
    --bare "$build/tests/bench/windows_startup/bench_bare_window.exe" \
    --work "$build/bench-startup" "$@"
