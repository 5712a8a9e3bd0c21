#!/usr/bin/env python3
"""End-to-end tests of the Linux shell: the real `orlu` of the dev build against devserver, on a
private Xvfb display of each test's own.

The shell reads no command line, so a test steers it only through what it already reads (the data
folder through XDG_DATA_HOME, the log filter) and through devserver (which page is the start page,
how the API answers). It observes the shell through the log file, the integrity-events file,
devserver's request log (exam pages report what they saw to /__seen) and screenshots.

Usage: shell_e2e.py --orlu PATH --devserver PATH --certs DIR --work DIR CASE
Every wait is bounded; every process a test starts is ended by its pid.
"""

import argparse
import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import time
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # nothing written beside the sources
from e2e_support import (LINE, PROXY_VARIABLES, Display, Failure, LogReader, check,  # noqa: E402
                         read_events, read_lines, run_case, wait_until)
from private_display import lock_ports, start_private_display, stop  # noqa: E402

PORT = 18443
OUTSIDE_PORT = 18480
ORIGIN = f"https://127.0.0.1:{PORT}"
START_URL = f"{ORIGIN}/certifications/"
LAUNCH_ID = "dev-launch-0001"
VERSION = "1.0.2"
LOCAL_PAGE = r"(?:orlu://localhost|http://orlu\.localhost)/index\.html"
LEAVE_TITLE = "Leave the Kestrova Lockway?"
# The pages' backgrounds, which show once a page has painted.
LOCAL_PAGE_BACKGROUND = "#040404"
EXAM_PAGE_BACKGROUND = "#F6F7FB"




class Shell(LogReader, Display):
    """One test's processes: Xvfb, devserver and orlu, and what they leave behind."""

    def __init__(self, options, case):
        self.options = options
        self.work = os.path.join(options.work, case)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.data = os.path.join(self.work, "data")
        self.logs = os.path.join(self.data, "com.kestrova.orlu", "logs")
        self.log_file = os.path.join(self.logs, "orlu.log")
        self.events_file = os.path.join(self.logs, "integrity-events.jsonl")
        self.display = None
        self.xvfb = None
        self.devserver = None
        self.orlu = None
        self.orlu_stderr = None
        self.shots = 0
        self.ports = None
        self.env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
        self.env["NO_AT_BRIDGE"] = "1"
        self.env["XDG_DATA_HOME"] = self.data
        self.env.pop("ORLU_LOG", None)
        self.env.pop("ORLU_LOG_STYLE", None)
        context = ssl.create_default_context(cafile=os.path.join(options.certs, "ca.pem"))
        # Never through a proxy: devserver is on loopback.
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                                  urllib.request.HTTPSHandler(context=context))

    # --- processes ------------------------------------------------------------------------------

    def start_display(self):
        self.xvfb, self.display = start_private_display(self.env)
        self.env["DISPLAY"] = self.display

    def start_devserver(self, graphql="id", start="index", then="index", stall_seconds=60):
        ready = os.path.join(self.work, "devserver.ready")
        certs = self.options.certs
        self.devserver_log = open(os.path.join(self.work, "devserver.log"), "wb")
        self.devserver = subprocess.Popen(
            [self.options.devserver, "--cert", os.path.join(certs, "server.pem"), "--key",
             os.path.join(certs, "server.key"), "--port", str(PORT), "--outside-port",
             str(OUTSIDE_PORT), "--graphql", graphql, "--start", start, "--then", then,
             "--stall-seconds", str(stall_seconds), "--ready-file", ready],
            env=self.env, stdout=subprocess.DEVNULL, stderr=self.devserver_log)
        wait_until("devserver to listen", 10,
                   lambda: os.path.exists(ready) and os.path.getsize(ready) > 0 or
                   self.devserver.poll() is not None)
        check(self.devserver.poll() is None,
              f"devserver ended at start with {self.devserver.returncode}")

    def start_orlu(self, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        self.orlu_stderr = open(os.path.join(self.work, "orlu.stderr"), "wb")
        self.orlu = subprocess.Popen([self.options.orlu], env=env, stdout=subprocess.DEVNULL,
                                     stderr=self.orlu_stderr, cwd=self.work)

    def start(self, **devserver):
        if self.ports is None:
            self.ports = lock_ports()
        self.start_display()
        self.start_devserver(**devserver)
        self.start_orlu()

    def terminate(self):
        """SIGTERM to the shell, as a console termination request."""
        self.orlu.send_signal(signal.SIGTERM)

    def wait_exit(self, timeout=15):
        try:
            return self.orlu.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"orlu did not end within {timeout} s")

    def running(self):
        return self.orlu is not None and self.orlu.poll() is None

    # A Linux case leaves little behind: its folder is kept whether it passed or not.
    def close(self, passed=False):
        for process in (self.orlu, self.devserver, self.xvfb):
            if process is not None:
                stop(process)
        for stream in (self.orlu_stderr, getattr(self, "devserver_log", None), self.ports):
            if stream is not None:
                stream.close()

    # --- what the shell leaves behind -----------------------------------------------------------

    def log_lines(self):
        return read_lines(self.log_file)

    def events(self):
        return read_events(self.events_file)

    def requests(self):
        with self.opener.open(f"{ORIGIN}/__requests", timeout=5) as answer:
            return json.load(answer)

    def seen(self, **params):
        """The /__seen reports of exam pages whose parameters include `params`."""
        return [entry["params"] for entry in self.requests()
                if entry["path"] == "/__seen" and
                all(entry["params"].get(k) == v for k, v in params.items())]

    def wait_seen(self, timeout=20, **params):
        return wait_until(f"a page to report {params}", timeout, lambda: self.seen(**params))

    # --- the display ----------------------------------------------------------------------------

    def exam_window(self):
        return wait_until("the exam window", 15, lambda: self.x_windows("Kestrova Lockway"))[0]

    def press(self, window, *keys):
        # --sync returns once the window has the focus, so the keys go to it.
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def wait_painted(self, name, colour, timeout=10):
        """Waits until the exam window shows `colour` (the page's background); answers the
        screenshot that shows it."""
        def probe():
            path = self.screenshot(name)
            # Low on the right of the 1280x800 window centred on the 1600x1000 screen: page
            # background on every page here.
            pixel = subprocess.run(["convert", path, "-crop", "1x1+1300+800", "-depth", "8",
                                    "txt:-"], capture_output=True, text=True, timeout=20).stdout
            if colour.lower() in pixel.lower():
                return path
            os.remove(path)
            self.shots -= 1
            return None
        return wait_until(f"the screen to show {colour} ({name})", timeout, probe, step=0.5)

    def wait_shown(self, name, window, background, timeout=10):
        """Waits until the middle of `window` shows something other than `background` (the page
        behind it); answers the screenshot that shows it."""
        geometry = dict(item.split("=", 1)
                        for item in self.xdotool("getwindowgeometry", "--shell", window))
        x = int(geometry["X"]) + int(geometry["WIDTH"]) // 2
        y = int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2

        def probe():
            path = self.screenshot(name)
            pixel = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8",
                                    "txt:-"], capture_output=True, text=True, timeout=20).stdout
            if pixel and background.lower() not in pixel.lower():
                return path
            os.remove(path)
            self.shots -= 1
            return None
        return wait_until(f"{name} to be shown", timeout, probe, step=0.2)


# --- the cases ----------------------------------------------------------------------------------

def wait_start_page(shell, timeout=30):
    return shell.wait_message(rf"page load Finished: {re.escape(START_URL)}", timeout)


def case_start_page(shell):
    """The start page with the page script, then the launch id in it. Without a lockdown the
    sitting begins at once, so the exam window leaves its local page before that page loads."""
    shell.start()
    finished = wait_start_page(shell)
    loads = [i + 1 for i, (_, target, message) in enumerate(shell.messages())
             if target == "orlu_app::window" and message.startswith("page load ")]
    check(loads and loads[0] < finished, "no page load started before the start page finished")
    check(not shell.find_message(rf"page load Finished: {LOCAL_PAGE}.*"),
          "the local page finished loading though the sitting began at once")
    # The page script ran in the exam page: the page sees the shell's interface.
    ready = shell.wait_seen(event="ready", page="/certifications/")[0]
    check(ready["shell"] == "yes", f"the exam page saw no shell interface: {ready}")
    check(ready["version"] == VERSION, f"the page saw version {ready['version']!r}")
    # The launch id arrives in the page, from the launcher's request to the API.
    shell.wait_seen(event="launch", page="/certifications/", launchId=LAUNCH_ID)
    calls = [entry for entry in shell.requests() if entry["path"] == "/graphql"]
    check(calls, "the launcher never called the API")
    check(calls[0]["method"] == "POST", "the launch request is not a POST")
    check(calls[0]["origin_header"] == "kestrova-lockway://launch",
          f"the launch request's Origin is {calls[0]['origin_header']!r}")
    check(calls[0]["user_agent"].startswith(f"KestrovaLockway/{VERSION} ("),
          f"the launch request's user agent is {calls[0]['user_agent']!r}")
    shell.wait_message(rf"launching with {re.escape(ORIGIN)}/graphql", 5)
    shell.wait_painted("exam-page", EXAM_PAGE_BACKGROUND)
    check(shell.running(), "the shell ended by itself")


def case_api_failing(shell):
    """While the API answers 500, the exam page still loads, without a launch id."""
    shell.start(graphql="500")
    wait_start_page(shell)
    ready = shell.wait_seen(event="ready", page="/certifications/")[0]
    check(ready["shell"] == "yes" and ready["launchId"] == "",
          f"the page saw a launch id from a failing API: {ready}")
    wait_until("the launcher's first call", 10,
               lambda: [e for e in shell.requests() if e["path"] == "/graphql"])
    # The launcher's attempt is over once it says so; a launch id would have come before.
    shell.wait_message(r"could not launch with the API: .*", 30)
    check(not shell.find_message(r"launched .* with the API"), "the launcher launched")
    check(not shell.seen(event="launch"), "a launch id reached the page from a failing API")
    check(shell.running(), "a failing API ended the shell")


def case_blocked_actions(shell):
    """Refused navigation, new windows, frame, downloads and printing: each written as an
    integrity event, none reaching the outside origin."""
    shell.start(start="actions")
    wait_start_page(shell)
    shell.wait_seen(event="done", timeout=30)
    outside = f"http://127.0.0.1:{OUTSIDE_PORT}"
    outside_tls = f"https://127.0.0.1:{OUTSIDE_PORT + 1}"
    # An http frame in an https page may be stopped by the engine as mixed content before any
    # handler sees it; it must not arrive either way, but only the https frame must be written.
    expected = [
        ("navigation_blocked", "url", f"{outside}/outside/link"),
        ("new_window_blocked", "url", f"{ORIGIN}/certifications/popup?from=actions"),
        ("new_window_blocked", "url", f"{outside}/outside/new-window"),
        ("navigation_blocked", "url", f"{outside_tls}/outside/frame"),
        ("page_action_blocked", "action", "print"),
        ("download_blocked", "url", f"{ORIGIN}/certifications/saved.html"),
        ("download_blocked", "url", f"{ORIGIN}/certifications/results.pdf"),
    ]

    def written():
        kinds = [(e["event"].get("kind"), e["event"]) for e in shell.events()]
        missing = [item for item in expected
                   if not any(kind == item[0] and event.get(item[1]) == item[2]
                              for kind, event in kinds)]
        return None if missing else kinds
    try:
        wait_until("the integrity events of every refused action", 10, written)
    except Failure:
        reached = [entry["path"] for entry in shell.requests() if entry["origin"] == "outside"]
        raise Failure(f"events written: {shell.events()}; the outside origin saw {reached}")
    for entry in shell.events():
        check(set(entry) == {"at", "event"}, f"an event line with other keys: {entry}")
        check(isinstance(entry["at"], int) and entry["at"] > 1_600_000_000_000,
              f"an event without a plausible time: {entry}")
    reached = [entry for entry in shell.requests() if entry["origin"] == "outside"]
    check(not reached, f"requests reached the outside origin: {reached}")
    check(shell.running(), "the shell ended by itself")
    shell.screenshot("after-actions")


def case_sign_in_page_calls_nothing(shell):
    """A sign-in service's page loads in the exam window, but the shell refuses its calls."""
    shell.start(start="to-sign-in")
    sign_in = f"https://localhost:{PORT}/sign-in/"
    shell.wait_message(rf"page load Finished: {re.escape(sign_in)}", 30)
    answer = wait_until("the sign-in page's call to be answered", 15, lambda: [
        p for p in shell.seen(page="/sign-in/") if p["event"].startswith("request_exit")])[0]
    check(answer["event"] == "request_exit refused: Command request_exit not allowed by ACL",
          f"the sign-in page's request_exit was not refused as expected: {answer['event']!r}")
    # Refused by the permissions, the call never reached the shell's handler: no dialog can follow.
    check(not shell.x_windows(LEAVE_TITLE), "the sign-in page opened the leave dialog")
    check(shell.running(), "the sign-in page ended the shell")
    check(not [e for e in shell.events() if e["event"].get("kind") == "navigation_blocked"],
          f"the way to the sign-in page was blocked: {shell.events()}")


def case_not_loading(shell):
    """A start page that never finishes: after 30 s the not-loading page, then Try again."""
    shell.start(start="slow", then="index", stall_seconds=50)
    # The slow page is parsed (its image never arrives).
    shell.wait_seen(event="ready", page="/certifications/")
    warned = shell.wait_message(
        r"no page finished loading within 30s; saying Kestrova isn't loading", 45)
    check(not shell.find_message(rf"page load Finished: {re.escape(START_URL)}"),
          "the slow start page finished loading")
    shell.wait_message(rf"page load Finished: {LOCAL_PAGE}\?not-loading", 10)
    check(shell.find_message(rf"page load Finished: {LOCAL_PAGE}\?not-loading") > warned,
          "the not-loading page came before the warning")
    shell.wait_painted("not-loading", LOCAL_PAGE_BACKGROUND)
    # Try again has the keyboard focus on the not-loading page.
    shell.press(shell.exam_window(), "Return")
    again = shell.wait_message(r"trying again", 10)
    finished = wait_start_page(shell, 20)
    check(again < finished, "the start page finished before Try again")
    shell.wait_seen(event="ready", page="/certifications/")
    check(shell.running(), "the shell ended by itself")


def case_outdated(shell):
    """An outdated answer shows the refusal page; leaving then asks nothing and ends with 0."""
    shell.start(graphql="outdated")
    shell.wait_message(rf"page load Finished: {LOCAL_PAGE}\?refusal=outdated", 30)
    shell.wait_painted("outdated", LOCAL_PAGE_BACKGROUND)
    calls = [entry for entry in shell.requests() if entry["path"] == "/graphql"]
    check(len(calls) == 1, f"the launcher asked the API {len(calls)} times after outdated")
    shell.press(shell.exam_window(), "ctrl+q")
    code = shell.wait_exit(15)
    check(code == 0, f"orlu ended with {code} after leaving the outdated page")
    check(not shell.x_windows(LEAVE_TITLE), "a leave dialog was shown")


def case_leave_dialog(shell):
    """The page's Leave button opens the leave dialog; Stay keeps the shell; Ctrl+Q opens it
    again, and Leave ends the shell with exit code 0."""
    shell.start()
    wait_start_page(shell)
    shell.wait_seen(event="ready", page="/certifications/")
    shell.wait_painted("exam-page", EXAM_PAGE_BACKGROUND)
    exam = shell.exam_window()
    # The Leave button sits at the window's bottom left, 12 px from both edges.
    geometry = dict(item.split("=", 1)
                    for item in shell.xdotool("getwindowgeometry", "--shell", exam))
    shell.xdotool("mousemove", "--window", exam, "40", str(int(geometry["HEIGHT"]) - 28),
                  "click", "1")
    dialog = wait_until("the leave dialog", 10, lambda: shell.x_windows(LEAVE_TITLE))[0]
    shell.wait_shown("leave-dialog", dialog, EXAM_PAGE_BACKGROUND)
    # Stay: Escape closes the dialog, and nothing else happens; the shell still answers Ctrl+Q
    # below.
    shell.press(dialog, "Escape")
    wait_until("the dialog to close", 10, lambda: not shell.x_windows(LEAVE_TITLE))
    check(shell.running(), "Stay ended the shell")
    # Again, and Leave: the dialog's focus starts on Stay, so Leave is one step back.
    shell.press(exam, "ctrl+q")
    dialog = wait_until("the leave dialog again", 10, lambda: shell.x_windows(LEAVE_TITLE))[0]
    shell.press(dialog, "shift+Tab", "Return")
    code = shell.wait_exit(15)
    check(code == 0, f"orlu ended with {code} after Leave")


def case_sigterm(shell):
    """SIGTERM restores the machine and quits with exit code 0, without a dialog."""
    shell.start()
    wait_start_page(shell)
    shell.terminate()
    code = shell.wait_exit(15)
    check(code == 0, f"orlu ended with {code} after SIGTERM")
    check(shell.find_message(r"asked to terminate: restoring the machine and quitting"),
          "the termination was not logged")
    check(not shell.x_windows(LEAVE_TITLE), "a leave dialog was shown")


def case_second_signal(shell):
    """A second termination request before the shell has ended ends it at once with 130."""
    shell.start()
    wait_start_page(shell)
    # Two different signals, so that the kernel can't merge them into one pending signal.
    shell.orlu.send_signal(signal.SIGTERM)
    shell.orlu.send_signal(signal.SIGINT)
    code = shell.wait_exit(15)
    check(code == 130, f"orlu ended with {code} after two termination requests")
    asked = shell.count_message("asked to terminate: restoring the machine and quitting")
    check(asked == 1, f"the first request was logged {asked} times")


def case_log_first_lines(shell):
    """A run's share of the log begins with the opening lines, then the log file's own line."""
    shell.start()
    wait_start_page(shell)
    shell.terminate()
    shell.wait_exit(15)
    lines = shell.log_lines()
    check(len(lines) >= 4, f"the log holds {len(lines)} lines")
    parsed = [LINE.match(line) for line in lines]
    check(all(parsed), f"a line not in the log format: {[l for l, p in zip(lines, parsed) if not p]}")
    first = [(m.group(2), m.group(3), m.group(4)) for m in parsed]
    check(first[0] == ("INFO ", "orlu_app", f"Kestrova Lockway {VERSION} opening {START_URL}"),
          f"the first line is {lines[0]!r}")
    check(first[1] == ("INFO ", "orlu_app", f"running {os.path.realpath(shell.options.orlu)}"),
          f"the second line is {lines[1]!r}")
    written = [i for i, f in enumerate(first)
               if f == ("INFO ", "orlu_app::log_file", f"the log is written to {shell.log_file}")]
    check(len(written) == 1, f"'the log is written to' appears {len(written)} times")
    order = [
        r"the log is written to .*",
        rf"integrity events are written to {re.escape(shell.events_file)}",
        r"the lockdown is off \(--no-lockdown\)",
        rf"launching with {re.escape(ORIGIN)}/graphql",
        rf"page load Finished: {re.escape(START_URL)}",
        r"asked to terminate: restoring the machine and quitting",
    ]
    positions = []
    for pattern in order:
        found = shell.find_message(pattern)
        check(found, f"the log has no line {pattern!r}")
        positions.append(found)
    check(positions == sorted(positions), f"the lines are out of order: {list(zip(order, positions))}")
    # Lines come without colour codes by default.
    check(not any("\x1b[" in line for line in lines), "the log holds colour codes")


def case_log_moved_aside(shell):
    """A log of 1 MiB is moved to orlu.previous.log at the next start; one byte less stays."""
    os.makedirs(shell.logs)
    line = b"[2025-03-01T00:00:01Z INFO  orlu_app] an earlier run\n"
    full = (line * (1_048_576 // len(line) + 1))[:1_048_575] + b"\n"
    check(len(full) == 1_048_576, "the earlier log is not 1 MiB")
    with open(shell.log_file, "wb") as log:
        log.write(full)
    previous = os.path.join(shell.logs, "orlu.previous.log")
    with open(previous, "wb") as log:
        log.write(b"an older previous log\n")
    shell.start()
    shell.wait_message(r"the log is written to .*", 30)
    shell.terminate()
    check(shell.wait_exit(15) == 0, "orlu did not end with 0")
    with open(previous, "rb") as log:
        check(log.read() == full, "orlu.previous.log is not the 1 MiB log")
    lines = shell.log_lines()
    check(lines and lines[0].endswith(f"Kestrova Lockway {VERSION} opening {START_URL}"),
          f"the new log begins with {lines[:1]!r}")

    # One byte less: the log stays and is appended to; the previous log is left alone.
    shell.orlu_stderr.close()
    with open(shell.log_file, "wb") as log:
        log.write(full[:-1])
    shell.start_orlu()
    shell.wait_message(r"the log is written to .*", 30)
    shell.terminate()
    check(shell.wait_exit(15) == 0, "orlu did not end with 0 the second time")
    with open(shell.log_file, "rb") as log:
        text = log.read()
    check(text.startswith(full[:-1]), "the log under 1 MiB was not kept")
    check(f"Kestrova Lockway {VERSION} opening".encode() in text[len(full) - 1:],
          "the second run did not append to the log")
    with open(previous, "rb") as log:
        check(log.read() == full, "orlu.previous.log changed though the log was under 1 MiB")


CASES = {name[len("case_"):]: function for name, function in globals().items()
         if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orlu", required=True)
    parser.add_argument("--devserver", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--timeout", type=float, default=100)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()
    # The shell runs in the case's own folder, so every path given must be absolute.
    for name in ("orlu", "devserver", "certs", "work"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    for path in (options.orlu, options.devserver):
        if not os.access(path, os.X_OK):
            print(f"missing {path}: build the dev configuration first", file=sys.stderr)
            return 1

    return run_case(options.case, CASES[options.case], Shell(options, options.case),
                    options.timeout)


if __name__ == "__main__":
    sys.exit(main())
