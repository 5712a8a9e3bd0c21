#!/usr/bin/env python3
"""Start-up under Wine: orlu.exe of the windows-e2e build, from the process's start to the exam
window's first paint, against a bare Win32 program that opens one window of the same size.

Both run in one prepared prefix on one private Xvfb, alternately, RUNS times each. A paint counts
once a point of the window shows its colour on the screen (read from the X server), so the two
programs are timed by the same observer. Prints the medians and their ratio.

Usage: startup.py --orlu EXE --bare EXE --work DIR [--runs 15]"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e",
                                "shell"))
from private_display import start_private_display, stop  # noqa: E402

# The stand-in engine paints the briefing's local page in this colour (with the address written
# on it); the floor paints the same.
PAINT = "f4f1ea"


def pixel(env, x, y):
    answer = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                             "txt:-"], env=env, capture_output=True, text=True, timeout=20)
    return answer.stdout.lower()


def window_point(env, title):
    """A point of the window's client area away from the address the stand-in writes."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           env=env, capture_output=True, text=True, timeout=10).stdout.split()
    if not found:
        return None
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], env=env,
                              capture_output=True, text=True, timeout=10).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    return (int(values["X"]) + int(values["WIDTH"]) // 4,
            int(values["Y"]) + int(values["HEIGHT"]) * 3 // 4)


def time_to_paint(env, command, title, limit=60):
    began = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - began < limit:
            point = window_point(env, title)
            if point and f"#{PAINT}" in pixel(env, *point):
                return time.monotonic() - began
            if process.poll() is not None:
                raise RuntimeError(f"{command[-1]} ended with {process.returncode} before painting")
            time.sleep(0.02)
        raise RuntimeError(f"{command[-1]} did not paint within {limit} s")
    finally:
        stop(process)
        # Nothing of one run may still be on the screen when the next starts.
        deadline = time.monotonic() + 20
        while window_point(env, title) and time.monotonic() < deadline:
            time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orlu", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=15)
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
    xvfb, display = start_private_display(env)
    prefix = os.path.join(os.path.abspath(options.work), "prefix")
    env.update(DISPLAY=display, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    server = None
    try:
        # Nothing here collects Wine's output: the prefix's services started by a command would
        # keep a collecting pipe open after the command ends.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        # One server for every run, so that neither program pays for starting it.
        server = subprocess.Popen(["wineserver", "-f", "-p"], env=env, **quiet)
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            subprocess.run(["wineboot", "-i"], env=env, timeout=300, **quiet)
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                        "/d", "N", "/f"], env=env, timeout=120, **quiet)
        # One run of each first, unmeasured, so that both find the prefix's files cached.
        time_to_paint(env, ["wine", options.bare, PAINT], "bare window")
        time_to_paint(env, ["wine", options.orlu], "Kestrova Lockway")
        shell, bare = [], []
        for run in range(options.runs):
            order = [("orlu", options.orlu), ("bare", options.bare)]
            if run % 2:
                order.reverse()
            for name, exe in order:
                if name == "orlu":
                    shell.append(time_to_paint(env, ["wine", exe], "Kestrova Lockway"))
                else:
                    bare.append(time_to_paint(env, ["wine", exe, PAINT], "bare window"))
        shell_median = statistics.median(shell)
        bare_median = statistics.median(bare)
        print(f"orlu.exe to the exam window's first paint: median {shell_median * 1000:.0f} ms "
              f"over {len(shell)} runs")
        print(f"bare Win32 window to its first paint:      median {bare_median * 1000:.0f} ms "
              f"over {len(bare)} runs")
        print(f"ratio: {shell_median / bare_median:.2f}")
        return 0
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)
        if server is not None:
            stop(server)
        stop(xvfb)


if __name__ == "__main__":
    sys.exit(main())
