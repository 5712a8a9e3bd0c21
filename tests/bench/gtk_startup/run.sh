#!/usr/bin/env bash
# Times, over repeated runs, process start to the first Finished load of the local page: the bare
# WebKitGTK program against the minimal framework program. Prints each program's median and the
# ratio of the medians. Usage: run.sh [build-dir] [runs]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${1:-$here/build/linux}"
runs="${2:-15}"
bench="$build/tests/bench/gtk_startup"
programs=("$bench/gtk_startup_bare" "$bench/gtk_startup_framework")
for program in "${programs[@]}"; do
    [[ -x "$program" ]] || { echo "missing $program: build it first" >&2; exit 1; }
done

source "$here/scripts/lib/display.sh"
started_display=0
if [[ -z "${DISPLAY:-}" ]]; then
    orlu_start_display
    started_display=1
fi
trap '[[ $started_display -eq 1 ]] && orlu_stop_display' EXIT
export NO_AT_BRIDGE=1

results="$(mktemp)"
# One warm-up run each, so the first measured run doesn't pay for cold file caches alone.
for program in "${programs[@]}"; do timeout 30 "$program" >/dev/null 2>&1 || true; done
for ((i = 0; i < runs; i++)); do
    # Alternate the programs so drift in the machine's load affects both alike.
    for program in "${programs[@]}"; do
        start=$(date +%s%N)
        finished=$(timeout 30 "$program" 2>/dev/null | awk '/^finished /{print $2}')
        if [[ -z "$finished" ]]; then
            echo "$(basename "$program") did not finish a load" >&2
            continue
        fi
        echo "$(basename "$program") $(((finished - start) / 1000))" >>"$results"
    done
done

python3 - "$results" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    name, micros = line.split()
    times.setdefault(name, []).append(int(micros) / 1000.0)
for name, values in sorted(times.items()):
    print(f"{name}: median {statistics.median(values):.1f} ms over {len(values)} runs "
          f"(min {min(values):.1f}, max {max(values):.1f})")
bare = times.get("gtk_startup_bare")
framework = times.get("gtk_startup_framework")
if bare and framework:
    print(f"ratio framework/bare: {statistics.median(framework) / statistics.median(bare):.3f}")
PY
rm -f "$results"
