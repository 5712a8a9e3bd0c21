"""What both end-to-end suites (the Linux shell and the Windows shell under Wine) share: failures
and bounded waits, the log's line format, the files and the display a case reads, and how a case
is run and reported."""

import json
import os
import re
import signal
import subprocess
import sys
import time

LINE = re.compile(r"^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ) (ERROR|WARN |INFO |DEBUG|TRACE) "
                  r"([^\]]*)\] (.*)$")
PROXY_VARIABLES = ("ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                   "http_proxy", "NO_PROXY", "no_proxy")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, timeout, probe, step=0.1):
    """Calls probe until it answers something truthy, for at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        answer = probe()
        if answer:
            return answer
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(step)


class LogReader:
    """The shell's log as a case reads it; the class using it gives log_lines(), running() and
    the process as `orlu`."""

    def messages(self):
        """The log's messages, as (level, target, message)."""
        found = []
        for line in self.log_lines():
            match = LINE.match(line)
            if match:
                found.append((match.group(2).strip(), match.group(3), match.group(4)))
        return found

    def find_message(self, pattern):
        expression = re.compile(pattern)
        for index, (_, _, message) in enumerate(self.messages()):
            if expression.fullmatch(message):
                return index + 1
        return 0

    def count_message(self, message):
        """How many times the log holds exactly `message`."""
        return sum(1 for _, _, logged in self.messages() if logged == message)

    def wait_message(self, pattern, timeout=30):
        """Waits for a log message matching `pattern` whole; answers its position (from 1)."""
        def probe():
            found = self.find_message(pattern)
            if not found and not self.running():
                raise Failure(f"the shell ended ({self.orlu.returncode}) before logging "
                              f"{pattern!r}")
            return found
        return wait_until(f"the log message {pattern!r}", timeout, probe)


def read_lines(path):
    """The lines of a text file the shell writes, or none while it has not written it."""
    try:
        with open(path, encoding="utf-8", errors="replace") as text:
            return text.read().splitlines()
    except FileNotFoundError:
        return []


def read_events(path):
    """The integrity events of an events file, one JSON object a line."""
    try:
        with open(path, encoding="utf-8") as events:
            return [json.loads(line) for line in events if line.strip()]
    except FileNotFoundError:
        return []


class Display:
    """The X display a case looks at; the class using it gives `env` (with DISPLAY), `work` (the
    case's folder) and `shots` (the screenshots taken so far)."""

    def xdotool(self, *arguments, timeout=10, check_status=True):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                                text=True, timeout=timeout)
        if check_status:
            check(result.returncode == 0,
                  f"xdotool {' '.join(arguments)} failed: {result.stderr.strip()}")
        return result.stdout.split()

    def x_windows(self, title):
        """The visible windows whose title is exactly `title`."""
        return self.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(title)}$",
                            check_status=False)

    def screenshot(self, name):
        self.shots += 1
        path = os.path.join(self.work, f"{self.shots:02d}-{name}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, timeout=20,
                       capture_output=True)
        return path


def run_case(name, case, shell, timeout):
    """Runs one case within `timeout` seconds; prints its outcome (with the last of the log and a
    screenshot when it failed), ends what it started and answers the exit code."""
    def out_of_time(*_):
        raise Failure(f"the case took longer than {timeout:g} s")
    signal.signal(signal.SIGALRM, out_of_time)
    signal.setitimer(signal.ITIMER_REAL, timeout)
    passed = False
    try:
        case(shell)
        passed = True
        print(f"{name}: passed ({shell.work})")
        return 0
    except (Failure, OSError, RuntimeError, subprocess.SubprocessError,
            json.JSONDecodeError) as failure:
        print(f"{name}: FAILED: {failure}", file=sys.stderr)
        if shell.display:
            try:
                print(f"screenshot: {shell.screenshot('failure')}", file=sys.stderr)
            except Exception:  # a failed screenshot must not hide the failure
                pass
        for line in shell.log_lines()[-40:]:
            print(f"  log| {line}", file=sys.stderr)
        return 1
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        shell.close(passed)
