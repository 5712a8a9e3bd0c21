#!/usr/bin/env python3
"""Start-up benchmark of the Linux shell (a script, not a ctest test).

Over repeated starts, side by side and alternating, it measures:
  - the dev build's `orlu`: from process start to its first Finished page load (the first line
    "page load Finished: ..." on its log output), and the resident memory of it and its engine
    processes at that moment. Without a lockdown the Linux shell begins the sitting at once, so
    its exam window leaves the local page for the start page before the local page finishes: the
    first Finished load is the start page, served by devserver on loopback over TLS;
  - the bare WebKitGTK program of the GTK backend's benchmark (tests/bench/gtk_startup): from
    process start to its first Finished load, and its resident memory at that moment (a
    preloaded hold_at_exit.c stops it there instead of leaving).
It prints each program's medians and the ratios orlu / bare.

Usage: tests/bench/shell_startup/run.py [--runs N] [--build DIR]
"""

import argparse
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e",
                                "shell"))
from private_display import lock_ports, start_private_display, stop  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
PROXY_VARIABLES = ("ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                   "http_proxy", "NO_PROXY", "no_proxy")
FIRST_FINISHED = re.compile(rb"\] page load Finished: ")


def run(command, **kwargs):
    subprocess.run(command, check=True, timeout=900, **kwargs)


def resident_kib(root):
    """The resident memory of `root` and every process below it, in KiB."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The command name may hold spaces; the fields after it are fixed.
                fields = stat.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            continue
    tree = {root}
    for _ in range(16):
        grown = tree | {pid for pid, parent in parents.items() if parent in tree}
        if grown == tree:
            break
        tree = grown
    total = 0
    for pid in tree:
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


def read_until(process, stream, pattern, timeout):
    """Reads `stream` until a line matches; answers the instant (ns) the line arrived."""
    deadline = time.monotonic() + timeout
    pending = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], 0.05)
        if not ready:
            if process.poll() is not None:
                return None
            continue
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            return None
        arrived = time.time_ns()
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            if pattern(line):
                return arrived, line
    return None


def measure_bare(program, shim, env):
    started = time.time_ns()
    process = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=dict(env, LD_PRELOAD=shim))
    try:
        finished = read_until(process, process.stdout, lambda line: line.startswith(b"finished "),
                              30)
        if finished is None:
            return None
        at = int(finished[1].split()[1])
        held = read_until(process, process.stdout, lambda line: line == b"holding", 5)
        memory = resident_kib(process.pid) if held else None
        return (at - started) / 1e6, memory
    finally:
        # The paused program is ended at once; its engine processes follow it.
        process.kill()
        process.wait(timeout=10)


def measure_orlu(program, env, data):
    started = time.time_ns()
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=dict(env, XDG_DATA_HOME=data))
    try:
        finished = read_until(process, process.stderr, FIRST_FINISHED.search, 30)
        if finished is None:
            return None
        memory = resident_kib(process.pid)
        return (finished[0] - started) / 1e6, memory
    finally:
        stop(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    options = parser.parse_args()
    build = options.build
    bench = os.path.join(build, "bench", "shell_startup")
    os.makedirs(bench, exist_ok=True)

    run(["cmake", "--preset", "dev"], cwd=ROOT, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "--target", "orlu", "devserver"], cwd=ROOT,
        stdout=subprocess.DEVNULL)
    orlu = os.path.join(build, "app", "orlu")
    # The bare program is built here as the GTK backend's benchmark builds it, with its flags.
    bare = os.path.join(bench, "gtk_startup_bare")
    shim = os.path.join(bench, "hold_at_exit.so")
    webkit = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], check=True,
                            capture_output=True, text=True).stdout.split()
    run(["g++-12", "-std=c++20", "-O2", "-g", "-o", bare,
         os.path.join(ROOT, "tests", "bench", "gtk_startup", "bare_webkit.cpp"), *webkit])
    run(["gcc-12", "-O2", "-shared", "-fPIC", "-o", shim, os.path.join(HERE, "hold_at_exit.c")])

    env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    env["NO_AT_BRIDGE"] = "1"
    env.pop("ORLU_LOG", None)
    certs = os.path.join(build, "devcert")
    run([os.path.join(ROOT, "tests", "e2e", "shell", "make_certificate.sh"), certs])

    started = []
    ports = lock_ports()
    try:
        xvfb, env["DISPLAY"] = start_private_display(env)
        started.append(xvfb)

        # The shell goes on to its start page and the API; devserver answers both.
        devserver = subprocess.Popen(
            [os.path.join(build, "devserver", "devserver"), "--cert",
             os.path.join(certs, "server.pem"), "--key", os.path.join(certs, "server.key"),
             "--port", "18443", "--outside-port", "18480"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(devserver)
        time.sleep(0.5)

        results = {"bare": [], "orlu": []}
        with tempfile.TemporaryDirectory(prefix="orlu-bench-") as scratch:
            # One warm-up start each, so the first measured one doesn't pay for cold caches alone.
            measure_bare(bare, shim, env)
            measure_orlu(orlu, env, os.path.join(scratch, "warm-up"))
            for i in range(options.runs):
                # Alternating, so drift in the machine's load affects both alike.
                for name in ("bare", "orlu"):
                    if name == "bare":
                        result = measure_bare(bare, shim, env)
                    else:
                        result = measure_orlu(orlu, env, os.path.join(scratch, f"run-{i}"))
                    if result is None:
                        print(f"{name}: run {i} did not finish a load", file=sys.stderr)
                        continue
                    results[name].append(result)
    finally:
        for process in reversed(started):
            stop(process)
        ports.close()

    medians = {}
    for name, values in results.items():
        if not values:
            print(f"{name}: no run finished", file=sys.stderr)
            return 1
        times = [t for t, _ in values]
        memory = [m / 1024 for _, m in values if m]
        medians[name] = (statistics.median(times), statistics.median(memory) if memory else 0)
        print(f"{name}: start to the first Finished load: median {medians[name][0]:.1f} ms over "
              f"{len(times)} runs (min {min(times):.1f}, max {max(times):.1f}); resident memory "
              f"there (with its engine processes): median {medians[name][1]:.1f} MiB")
    bare_time, bare_memory = medians["bare"]
    orlu_time, orlu_memory = medians["orlu"]
    print(f"ratio orlu/bare: time {orlu_time / bare_time:.3f}, "
          f"memory {orlu_memory / bare_memory:.3f}")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.exit(main())
