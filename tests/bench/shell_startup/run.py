#!/usr/bin/env python3
"""Start-up benchmark of the Linux shell (a script, not a ctest test).

Both programs load the same page the same way: devserver's start page over TLS, with the test
certificate trusted for the same hosts, in a window of the same size, in an ephemeral web context
with the sandbox on. Over alternating starts it measures, for each:
  - the time from process start to its first Finished page load: for the dev build's `orlu` the
    line "page load Finished: ..." on its log output (without a lockdown the Linux shell begins
    the sitting at once, so its first Finished load is the start page); for the floor,
    bare_start_page.cpp beside this script, its line "finished ...";
  - the resident memory of it and its engine processes one second after that load (at the instant
    itself the figure depends on when the web process happens to set up its graphics).
It prints medians with min and max, and the ratios orlu / floor.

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
PORT = 18443
# The dev build's start page and the hosts its web view trusts the test certificate for.
START_PAGE = f"https://127.0.0.1:{PORT}/certifications/"
TRUSTED_HOSTS = "127.0.0.1,localhost"
ORLU_FINISHED = re.compile(rb"\] page load Finished: ")
BARE_FINISHED = re.compile(rb"^finished ")
SETTLE_SECONDS = 1.0
LOAD_TIMEOUT = 30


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


class Output:
    """A child's output read line by line without blocking; lines are kept across reads, so two
    lines arriving in one read are both seen."""

    def __init__(self, process, stream):
        self.process = process
        self.stream = stream
        self.pending = b""
        self.arrived = None

    def wait_for(self, pattern, timeout):
        """Answers the instant (ns) at which a line matching `pattern` arrived, or None."""
        deadline = time.monotonic() + timeout
        while True:
            *lines, self.pending = self.pending.split(b"\n")
            for index, line in enumerate(lines):
                if pattern.search(line):
                    self.pending = b"\n".join(lines[index + 1:] + [self.pending])
                    return self.arrived
            if not self.read(deadline):
                return None

    def drain(self, seconds):
        """Keeps reading (so the child never blocks on a full pipe) for `seconds`."""
        deadline = time.monotonic() + seconds
        while self.read(deadline):
            self.pending = self.pending[-65536:]

    def read(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        ready, _, _ = select.select([self.stream], [], [], min(remaining, 0.05))
        if not ready:
            return self.process.poll() is None
        chunk = os.read(self.stream.fileno(), 65536)
        if not chunk:
            return False
        self.arrived = time.time_ns()
        self.pending += chunk
        return True


def measure(command, env, stream_name, pattern):
    """One start: (ms to the first Finished load, KiB resident a second later), or None."""
    started = time.time_ns()
    pipes = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, stream_name: subprocess.PIPE}
    process = subprocess.Popen(command, env=env, **pipes)
    try:
        output = Output(process, getattr(process, stream_name))
        finished = output.wait_for(pattern, LOAD_TIMEOUT)
        if finished is None:
            return None
        output.drain(SETTLE_SECONDS)
        if process.poll() is not None:
            return None
        return (finished - started) / 1e6, resident_kib(process.pid)
    finally:
        stop(process)


def summary(values):
    return (f"median {statistics.median(values):.1f} (min {min(values):.1f}, "
            f"max {max(values):.1f})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    options = parser.parse_args()
    build = options.build
    bench = os.path.join(build, "bench", "shell_startup")
    os.makedirs(bench, exist_ok=True)

    run(["cmake", "--preset", "dev"], cwd=ROOT, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "--target", "orlu", "devserver"], cwd=ROOT,
        stdout=subprocess.DEVNULL)
    orlu = os.path.join(build, "app", "orlu")
    # The floor is built with the shell's optimisation level.
    bare = os.path.join(bench, "bare_start_page")
    webkit = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], check=True,
                            capture_output=True, text=True).stdout.split()
    run(["g++-12", "-std=c++20", "-O2", "-g", "-o", bare, os.path.join(HERE, "bare_start_page.cpp"),
         *webkit])

    env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    env["NO_AT_BRIDGE"] = "1"
    env.pop("ORLU_LOG", None)
    certs = os.path.join(build, "devcert")
    run([os.path.join(ROOT, "tests", "e2e", "shell", "make_certificate.sh"), certs])
    trusted = os.path.join(certs, "trusted.pem")

    started = []
    results = {"floor": [], "orlu": []}
    ports = lock_ports()
    try:
        xvfb, env["DISPLAY"] = start_private_display(env)
        started.append(xvfb)

        # The shell goes on to its start page and the API; devserver answers both.
        devserver = subprocess.Popen(
            [os.path.join(build, "devserver", "devserver"), "--cert",
             os.path.join(certs, "server.pem"), "--key", os.path.join(certs, "server.key"),
             "--port", str(PORT), "--outside-port", "18480"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(devserver)

        with tempfile.TemporaryDirectory(prefix="orlu-bench-") as scratch:
            def start(name, i):
                if name == "floor":
                    return measure([bare, START_PAGE, trusted, TRUSTED_HOSTS], env, "stdout",
                                   BARE_FINISHED)
                data = os.path.join(scratch, f"run-{i}")
                return measure([orlu], dict(env, XDG_DATA_HOME=data), "stderr", ORLU_FINISHED)

            # One warm-up start each (which also waits for devserver to answer), so the first
            # measured one doesn't pay for cold caches alone.
            for name in ("floor", "orlu"):
                if start(name, "warm-up") is None:
                    print(f"{name}: the warm-up start finished no load", file=sys.stderr)
            for i in range(options.runs):
                # Alternating, so drift in the machine's load affects both alike.
                for name in ("floor", "orlu"):
                    result = start(name, i)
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
            print(f"{name}: no run finished a load", file=sys.stderr)
            return 1
        times = [t for t, _ in values]
        memory = [m / 1024 for _, m in values]
        medians[name] = (statistics.median(times), statistics.median(memory))
        print(f"{name}: {len(values)} runs; start to the first Finished load (ms): "
              f"{summary(times)}; resident memory 1 s later with its engine processes (MiB): "
              f"{summary(memory)}")
    print(f"ratio orlu/floor: time {medians['orlu'][0] / medians['floor'][0]:.3f}, "
          f"memory {medians['orlu'][1] / medians['floor'][1]:.3f}")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.exit(main())
