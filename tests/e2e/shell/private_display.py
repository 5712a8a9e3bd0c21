"""A private Xvfb display for one test or benchmark run, and the lock on devserver's ports.

Xvfb picks a free display number itself (-displayfd). Other test runs on this machine start
theirs at the same moments, and a server that lost the race for its number reports the number
and then ends, so the display counts as started only once a client has reached it."""

import fcntl
import os
import select
import subprocess
import time


def start_private_display(env, attempts=5):
    """Starts Xvfb; answers (its process, the display name such as ":3")."""
    for _ in range(attempts):
        read_end, write_end = os.pipe()
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = read_display_number(read_end)
        if display and reachable(env, display):
            return process, display
        stop(process)
    raise RuntimeError(f"could not start a private Xvfb in {attempts} attempts")


def read_display_number(read_end, timeout=20):
    """Reads the number an X server writes to its -displayfd (and closes the pipe); answers the
    display name, or None when none came."""
    number = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 0.5)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    return ":" + number.decode().strip() if number.strip().isdigit() else None


def reachable(env, display, timeout=3):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(env, DISPLAY=display),
                               capture_output=True, timeout=10)
        if probe.returncode == 0:
            return True
        time.sleep(0.2)
    return False


def stop(process):
    """Ends a process this run started, by its pid: politely, then for sure."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


# devserver's ports belong to the machine, not to a checkout: every checkout's runs take turns on
# one lock file.
PORTS_LOCK = "/tmp/orlu-devserver-ports.lock"


def lock_ports(path=PORTS_LOCK, timeout=240):
    """Holds the lock on devserver's fixed ports (the dev build is built for them) until the
    answered file is closed, so that the suite, the benchmark and scripts/run take turns."""
    lock = open(path, "w")
    deadline = time.monotonic() + timeout
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() >= deadline:
                lock.close()
                raise RuntimeError(f"another run holds devserver's ports ({path})")
            time.sleep(0.2)
