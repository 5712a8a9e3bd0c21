#!/usr/bin/env bash
# Starts the loopback server, runs the Windows test binary under Wine with its port, and ends the
# server it started.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
wine_run=$1
shift
port_file="$(mktemp)"
python3 "$here/loopback_server.py" "$port_file" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$port_file"' EXIT
for _ in $(seq 1 400); do
    [[ -s "$port_file" ]] && break
    sleep 0.05
done
# The test talks to loopback only: no proxy from the caller's environment comes along.
env -u ALL_PROXY -u all_proxy -u HTTPS_PROXY -u https_proxy -u HTTP_PROXY -u http_proxy \
    -u NO_PROXY -u no_proxy ORLU_LAUNCH_TEST_PORT="$(cat "$port_file")" "$wine_run" "$@"
