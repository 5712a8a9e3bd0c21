#!/usr/bin/env bash
# scripts/run --windows: the Windows shell under Wine against devserver. Builds the windows-e2e
# configuration (orlu.exe with the stand-in web engine) and devserver from the dev configuration,
# prepares a Wine prefix that trusts devserver's throw-away certificate, starts devserver, runs
# orlu.exe on this display (or on a private Xvfb when there is none), saves a screenshot of the
# briefing window and prints where the log and the integrity events are. It ends what it started.
#
# Usage: scripts/run --windows [--seconds N] [--sitting]
#   --seconds N  end the shell with a termination request after N seconds (for tests and CI)
#   --sitting    answer the briefing's Continue through the test channel: the real lockdown
#                applies, and the window goes to the start page
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$here/build/windows-e2e"
port=18443
outside_port=18480
seconds=""
sitting=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --sitting) sitting=1; shift ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "scripts/run --windows: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done
if [[ -n "$seconds" && ! "$seconds" =~ ^[0-9]+$ ]]; then
    echo "scripts/run: --seconds takes a whole number of seconds" >&2
    exit 2
fi

"$here/scripts/setup"
echo "== build: dev (devserver) and windows-e2e (orlu.exe)"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target devserver
cmake --preset windows-e2e >/dev/null
cmake --build --preset windows-e2e -j "$(nproc)" --target orlu e2e_trust_ca
orlu="$build/app/test_channel/orlu.exe"
[[ -f "$orlu" ]] || { echo "scripts/run: the build made no orlu.exe" >&2; exit 1; }

certs="$build/devcert"
"$here/tests/e2e/shell/make_certificate.sh" "$certs"
run_dir="$build/run"
mkdir -p "$run_dir"
unset ALL_PROXY all_proxy HTTPS_PROXY https_proxy HTTP_PROXY http_proxy NO_PROXY no_proxy

devserver_pid=""
orlu_pid=""
started_display=0
source "$here/scripts/lib/display.sh"
export WINEPREFIX="$run_dir/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

stop_pid() {
    local pid=$1
    [[ -n "$pid" ]] || return 0
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    stop_pid "$orlu_pid"
    stop_pid "$devserver_pid"
    wineserver -k 2>/dev/null || true
    if [[ $started_display -eq 1 ]]; then
        orlu_stop_display
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -z "${DISPLAY:-}" ]]; then
    orlu_start_display
    started_display=1
    echo "== no display: running on a private Xvfb ($DISPLAY)"
fi

# The prefix trusts devserver's authority (in its Root store); made again when the authority is new.
fingerprint=$(sha256sum "$certs/ca.pem" | cut -d' ' -f1)
if [[ "$(cat "$WINEPREFIX/.orlu-trusts" 2>/dev/null)" != "$fingerprint" ]]; then
    echo "== preparing the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine "$build/tests/e2e/windows/e2e_trust_ca.exe" "Z:${certs//\//\\}\\ca.pem"
    echo "$fingerprint" >"$WINEPREFIX/.orlu-trusts"
fi

exec 9>/tmp/orlu-devserver-ports.lock
flock -w 240 9 || { echo "scripts/run: another run holds devserver's ports" >&2; exit 1; }
rm -f "$run_dir/devserver.ready"
"$here/build/dev/devserver/devserver" --cert "$certs/server.pem" --key "$certs/server.key" \
    --port "$port" --outside-port "$outside_port" --ready-file "$run_dir/devserver.ready" \
    2>"$run_dir/devserver.log" 9>&- &
devserver_pid=$!
for _ in $(seq 100); do
    [[ -s "$run_dir/devserver.ready" ]] && break
    kill -0 "$devserver_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -s "$run_dir/devserver.ready" ]] || { echo "scripts/run: devserver did not start" >&2; exit 1; }

logs=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local)/com.kestrova.orlu/logs
log_file="$logs/orlu.log"
log_start=0
[[ -f "$log_file" ]] && log_start=$(stat -c %s "$log_file")
port_file="$run_dir/channel.port"
rm -f "$port_file"

echo "== run: wine $orlu"
began=$(date +%s)
# A console, so that a termination request reaches the shell (see the suite).
ORLU_TEST_CONSOLE=1 ORLU_TEST_CHANNEL_FILE="Z:${port_file//\//\\}" wine "$orlu" 9>&- \
    </dev/null >/dev/null 2>"$run_dir/orlu.stderr" &
orlu_pid=$!

waiting=0
for _ in $(seq 900); do
    if [[ -f "$log_file" ]] && tail -c +"$((log_start + 1))" "$log_file" |
        grep -qF "waiting for the candidate to continue"; then
        waiting=1
        break
    fi
    kill -0 "$orlu_pid" 2>/dev/null || break
    sleep 0.1
done
[[ $waiting -eq 1 ]] || { echo "== the briefing did not open within 90 s" >&2; exit 1; }

channel() {
    python3 - "$port_file" "$1" <<'PY'
import json, socket, sys
port = int(open(sys.argv[1]).read())
with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
    s.sendall((sys.argv[2] + "\n").encode())
    data = b""
    while not data.endswith(b"\n"):
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
print(data.decode().strip())
PY
}
shot() {
    local name=$1
    local window
    window=$(xdotool search --onlyvisible --name '^Kestrova Lockway$' 2>/dev/null | head -n 1 || true)
    if import -window "${window:-root}" "$run_dir/$name.png" 2>/dev/null; then
        echo "== screenshot: $run_dir/$name.png"
    fi
}
for _ in $(seq 100); do [[ -s "$port_file" ]] && break; sleep 0.1; done
shot briefing
if [[ $sitting -eq 1 ]]; then
    echo "== start_sitting: $(channel '{"command":"invoke","args":{"page":"http://orlu.localhost/index.html","name":"start_sitting"}}')"
    for _ in $(seq 100); do
        tail -c +"$((log_start + 1))" "$log_file" | grep -qF "lockdown applied" && break
        sleep 0.1
    done
    shot sitting
fi
echo "== log:              $log_file"
echo "== integrity events: $logs/integrity-events.jsonl"

status=0
if [[ -n "$seconds" ]]; then
    remaining=$((began + seconds - $(date +%s)))
    while [[ $remaining -gt 0 ]] && kill -0 "$orlu_pid" 2>/dev/null; do
        sleep 1
        remaining=$((remaining - 1))
    done
    if kill -0 "$orlu_pid" 2>/dev/null; then
        echo "== $seconds s are up: asking the shell to terminate"
        kill -INT "$orlu_pid"
    fi
fi
wait "$orlu_pid" || status=$?
orlu_pid=""
echo "== the shell ended with exit code $status"
exit $status
