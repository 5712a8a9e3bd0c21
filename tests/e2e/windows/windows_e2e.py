#!/usr/bin/env python3
"""End-to-end tests of the Windows shell under Wine: the real orlu.exe of the windows-e2e build
(the real Windows lockdown, the stand-in web engine) against devserver running natively on
loopback. Each case has its own Wine prefix (a copy of one prepared per build), its own private
Xvfb and its own orlu.exe run.

The shell is observed through its test channel (one JSON command a line on a loopback port whose
number orlu.exe writes to a file), the window system (xdotool, xwininfo), the log and
integrity-events files under the prefix's AppData/Local, and the exit code of the process.

Usage: windows_e2e.py --orlu EXE --devserver PATH --dummy EXE --trust-ca EXE --certs DIR --work DIR
       CASE
Every wait is bounded; every process a test starts is ended by its pid.
"""

import argparse
import fcntl
import glob
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
from e2e_support import (LINE, PROXY_VARIABLES, Display, Failure, LogReader, check,  # noqa: E402
                         read_events, read_lines, run_case, wait_until)
from private_display import lock_ports, start_private_display, stop  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from two_monitors import MONITOR, start_two_monitor_display  # noqa: E402

PORT = 18443
OUTSIDE_PORT = 18480
ORIGIN = f"https://127.0.0.1:{PORT}"
START_URL = f"{ORIGIN}/certifications/"
# Wine's WinHTTP matches a certificate's names only, never its IP entries, so the API is reached
# by name in this build.
API_URL = f"https://localhost:{PORT}/graphql"
LAUNCH_ID = "dev-launch-0001"
VERSION = "1.0.2"
LOCAL_ORIGIN = "http://orlu.localhost"
LOCAL_PAGE = f"{LOCAL_ORIGIN}/index.html"
LEAVE_TITLE = "Leave the Kestrova Lockway?"
EXAM_TITLE = "Kestrova Lockway"
COVER_CLASS = "KestrovaLockwayDisplayCover"
# Virtual-key codes of two plain keys.
VK_A, VK_B = 0x41, 0x42
# Disallowed applications the briefing must list; copies of the dummy program carry the names.
DISALLOWED = ("obs64.exe", "bdcam.exe")
BROWSER_PROCESS_EXITED = 0
RESTORED = r"restored the Windows lockdown"




def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# --- the prefix -----------------------------------------------------------------------------------

def wine_env(base, prefix, display):
    env = dict(base)
    env.update(WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=display)
    return env


def run_wine(env, *arguments, timeout=180):
    result = subprocess.run(["wine", *arguments], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=timeout)
    return result.returncode, result.stderr.decode(errors="replace")


def end_wineserver(env):
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=60)


def template_prefix(options, base_env, display):
    """The prepared prefix of this build: booted, Wine's window manager hands off, and devserver's
    authority in the machine's Root store. Made once for each authority, under a lock."""
    template = os.path.join(options.work, "prefix-template")
    ca = os.path.join(options.certs, "ca.pem")
    with open(ca, "rb") as source:
        fingerprint = hashlib.sha256(source.read()).hexdigest()
    marker = os.path.join(template, ".orlu-trusts")
    with open(os.path.join(options.work, "prefix-template.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            with open(marker) as existing:
                if existing.read().strip() == fingerprint:
                    return template
        except FileNotFoundError:
            pass
        shutil.rmtree(template, ignore_errors=True)
        os.makedirs(template)
        env = wine_env(base_env, template, display)
        try:
            subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=240)
            run_wine(env, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                     "/d", "N", "/f")
            code, errors = run_wine(env, options.trust_ca, windows_path(ca))
            check(code == 0, f"could not add devserver's authority to the prefix: {errors}")
        finally:
            end_wineserver(env)
        with open(marker, "w") as out:
            out.write(fingerprint + "\n")
        return template


# --- one case's processes -------------------------------------------------------------------------

class Shell(LogReader, Display):
    """One case's processes (Xvfb, devserver, orlu.exe under Wine) and what they leave behind."""

    def __init__(self, options, case):
        self.options = options
        self.work = os.path.join(options.work, case)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.prefix = os.path.join(self.work, "prefix")
        self.port_file = os.path.join(self.work, "channel.port")
        self.display = None
        self.xvfb = None
        self.devserver = None
        self.devserver_log = None
        self.orlu = None
        self.orlu_stderr = None
        self.others = []
        self.shots = 0
        self.ports = None
        self.base_env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
        for name in ("ORLU_LOG", "ORLU_LOG_STYLE", "ORLU_TEST_MACHINE_SIGNALS",
                     "ORLU_TEST_CONSOLE"):
            self.base_env.pop(name, None)
        self.env = None

    # processes

    def prepare(self, two_monitors=False):
        if self.ports is None:
            self.ports = lock_ports()
        if two_monitors:
            self.xvfb, self.display = start_two_monitor_display(self.base_env, self.work)
        else:
            self.xvfb, self.display = start_private_display(self.base_env)
        template = template_prefix(self.options, self.base_env, self.display)
        subprocess.run(["cp", "-a", template, self.prefix], check=True, timeout=120)
        self.env = wine_env(self.base_env, self.prefix, self.display)
        self.env["ORLU_TEST_CHANNEL_FILE"] = windows_path(self.port_file)

    def logs(self):
        found = glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Local",
                                       "com.kestrova.orlu", "logs"))
        return found[0] if found else None

    def log_file(self):
        folder = self.logs()
        return os.path.join(folder, "orlu.log") if folder else None

    def start_devserver(self, graphql="id", start="index", then="index"):
        ready = os.path.join(self.work, "devserver.ready")
        certs = self.options.certs
        self.devserver_log = open(os.path.join(self.work, "devserver.log"), "wb")
        self.devserver = subprocess.Popen(
            [self.options.devserver, "--cert", os.path.join(certs, "server.pem"), "--key",
             os.path.join(certs, "server.key"), "--port", str(PORT), "--outside-port",
             str(OUTSIDE_PORT), "--graphql", graphql, "--start", start, "--then", then,
             "--ready-file", ready],
            env=self.base_env, stdout=subprocess.DEVNULL, stderr=self.devserver_log)
        wait_until("devserver to listen", 10,
                   lambda: os.path.exists(ready) and os.path.getsize(ready) > 0 or
                   self.devserver.poll() is not None)
        check(self.devserver.poll() is None,
              f"devserver ended at start with {self.devserver.returncode}")

    def start_orlu(self, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        if os.path.exists(self.port_file):
            os.remove(self.port_file)
        if self.orlu_stderr:
            self.orlu_stderr.close()
        self.orlu_stderr = open(os.path.join(self.work, "orlu.stderr"), "ab")
        self.orlu = subprocess.Popen(["wine", self.options.orlu], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.orlu_stderr, cwd=self.work)

    def start(self, graphql="id", extra_env=None, two_monitors=False):
        self.prepare(two_monitors)
        self.start_devserver(graphql=graphql)
        self.start_orlu(extra_env)

    def start_program(self, path, *arguments):
        """Starts another Windows program in the prefix (a dummy disallowed application)."""
        process = subprocess.Popen(["wine", path, *arguments], env=self.env,
                                   stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.others.append(process)
        return process

    def wait_exit(self, timeout=30):
        try:
            return self.orlu.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"orlu.exe did not end within {timeout} s")

    def running(self):
        return self.orlu is not None and self.orlu.poll() is None

    def close(self, passed=False):
        for process in [self.orlu, *self.others, self.devserver]:
            if process is not None:
                stop(process)
        if self.env is not None:
            try:
                end_wineserver(self.env)
            except subprocess.SubprocessError:
                pass
        if self.xvfb is not None:
            stop(self.xvfb)
        for stream in (self.orlu_stderr, self.devserver_log, self.ports):
            if stream is not None:
                stream.close()
        # A prefix is a few hundred MB: a passed case's copy goes, a failed one's stays to be read.
        if passed:
            shutil.rmtree(self.prefix, ignore_errors=True)

    # the channel

    def command(self, name, args=None, timeout=30):
        """Runs one channel command; answers its value, or fails with its error."""
        answer = self.ask(name, args, timeout=timeout)
        check(answer["ok"], f"the channel's {name} failed: {answer.get('error')}")
        return answer["value"]

    def ask(self, name, args=None, timeout=30):
        port = wait_until("orlu.exe's channel port", 60, self._channel_port)
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
            connection.sendall((json.dumps({"command": name, "args": args or {}}) + "\n").encode())
            received = b""
            while not received.endswith(b"\n"):
                chunk = connection.recv(65536)
                if not chunk:
                    raise Failure(f"the channel closed before answering {name}")
                received += chunk
        return json.loads(received)

    def _channel_port(self):
        if not self.running():
            raise Failure(f"orlu.exe ended ({self.orlu.returncode}) before its channel listened")
        try:
            with open(self.port_file) as port:
                text = port.read().strip()
            return int(text) if text else None
        except (FileNotFoundError, ValueError):
            return None

    def invoke(self, page, name, args=None, timeout=20):
        """Calls a command as a page at `page` would; answers the page's answer."""
        call = self.command("invoke", {"page": page, "name": name, "args": args or {}})
        return wait_until(f"the answer to {name}", timeout,
                          lambda: self.command("answer", {"id": call["id"]}))

    # what the shell leaves behind

    def log_lines(self):
        path = self.log_file()
        return read_lines(path) if path else []

    def events(self):
        folder = self.logs()
        return read_events(os.path.join(folder, "integrity-events.jsonl")) if folder else []

    def events_of(self, kind):
        return [entry["event"] for entry in self.events() if entry["event"].get("kind") == kind]

    # the display

    def covers(self):
        return self.command("windows", {"class": COVER_CLASS})

    def start_key_recorder(self):
        self.keys_file = os.path.join(self.work, "keys.txt")
        open(self.keys_file, "w").close()
        self.start_program(self.options.key_recorder, windows_path(self.keys_file))
        return wait_until("the key recorder's window", 30,
                          lambda: self.x_windows("orlu key recorder"))[0]

    def recorded_keys(self):
        with open(self.keys_file) as keys:
            return [int(line) for line in keys if line.strip()]

    def press(self, window, *keys):
        self.xdotool("windowactivate", "--sync", window, check_status=False)
        self.xdotool("windowfocus", "--sync", window, check_status=False)
        self.xdotool("key", "--clearmodifiers", *keys)


# --- shared steps ---------------------------------------------------------------------------------

def wait_briefing(shell):
    """The briefing: the exam window on the local page, waiting for Continue."""
    shell.wait_message(r"waiting for the candidate to continue", 90)
    return shell.command("window")


def begin_sitting(shell):
    wait_briefing(shell)
    answer = shell.invoke(LOCAL_PAGE, "start_sitting")
    check(answer["ok"], f"start_sitting was refused: {answer}")
    shell.wait_message(r"lockdown applied: .*", 30)
    return wait_until("the exam window framed for the sitting", 20, lambda: (
        lambda state: state if state["popup"] and state["topmost"] and state["fullscreen"]
        else None)(shell.command("window")))


def check_restored(shell, before):
    """The window framed as before the sitting, and the lockdown's hook gone: keys reach other
    windows again (checked by the caller where it can)."""
    state = shell.command("window")
    for key in ("caption", "popup", "thickframe", "topmost", "fullscreen"):
        check(state[key] == before[key], f"the window's {key} is {state[key]} after restoring, "
                                         f"{before[key]} before the sitting")


# --- the cases ------------------------------------------------------------------------------------

def case_start(shell):
    """The log's first lines; the briefing's window, 720 by 700, centred, with the page script's
    settings injected; the launch id from devserver through WinHTTP once the sitting begins."""
    shell.start()
    state = wait_briefing(shell)
    check(state["client"] == {"width": 720, "height": 700},
          f"the briefing window's inner size is {state['client']}")
    rect, work = state["rect"], state["work_area"]
    for axis, size in (("left", "width"), ("top", "height")):
        centre = rect[axis] + rect[size] / 2
        expected = work[axis] + work[size] / 2
        check(abs(centre - expected) <= 1, f"the window is not centred on the work area "
                                          f"({axis}: {centre} against {expected})")
    check(state["title"] == EXAM_TITLE, f"the window's title is {state['title']!r}")
    check(not state["topmost"] and not state["popup"], f"the briefing is framed: {state}")
    page = shell.command("page")
    check(page["address"] == LOCAL_PAGE, f"the briefing's address is {page['address']!r}")
    scripts = shell.command("scripts")
    settings = [s["source"] for s in scripts["injected"] if f'"version":"{VERSION}"' in
                s["source"].replace(" ", "")]
    check(settings, "no injected script carries the page settings")

    lines = shell.log_lines()
    parsed = [LINE.match(line) for line in lines]
    check(all(parsed), f"lines not in the log format: {[l for l, p in zip(lines, parsed) if not p]}")
    first = [(m.group(2), m.group(3), m.group(4)) for m in parsed]
    check(first[0] == ("INFO ", "orlu_app", f"Kestrova Lockway {VERSION} opening {START_URL}"),
          f"the first line is {lines[0]!r}")
    check(first[1][1] == "orlu_app" and first[1][2].startswith("running ") and
          first[1][2].endswith("\\orlu.exe"), f"the second line is {lines[1]!r}")
    log_folder = windows_path(shell.logs())
    order = [
        rf"the log is written to .*",
        r"integrity events are written to .*integrity-events\.jsonl",
        r"waiting for the candidate to continue",
    ]
    positions = [shell.find_message(pattern) for pattern in order]
    check(all(positions) and positions == sorted(positions),
          f"the opening lines are missing or out of order: {list(zip(order, positions))}")
    check(shell.find_message(r"the log is written to .*AppData\\Local\\com\.kestrova\.orlu"
                             r"\\logs\\orlu\.log"),
          f"the log is not in the Windows log folder ({log_folder})")

    sitting = shell.invoke(LOCAL_PAGE, "start_sitting")
    check(sitting["ok"], f"start_sitting was refused: {sitting}")
    shell.wait_message(rf"launching with {re.escape(API_URL)}", 30)
    wait_until("the launch id in the exam page", 60, lambda: [
        s for s in shell.command("scripts")["evaluated"] if LAUNCH_ID in s])
    check(shell.running(), "the shell ended by itself")


def refusal_case(signals):
    def case(shell):
        shell.start(extra_env={"ORLU_TEST_MACHINE_SIGNALS": signals})
        shell.wait_message(rf"refusing to run: {signals}", 60)
        wait_until("the refusal page", 30, lambda: shell.command("page")["address"] == LOCAL_PAGE)
        scripts = shell.command("scripts")
        check([s for s in scripts["injected"] if f'"refusal":"{signals}"' in
               s["source"].replace(" ", "")],
              f"the page settings do not carry the refusal {signals}")
        state = shell.command("window")
        check(not state["topmost"] and not state["popup"] and not state["fullscreen"],
              f"a refused machine framed the window: {state}")
        # The lockdown is off, so the window is the plain one.
        check(state["client"] == {"width": 1280, "height": 800},
              f"the refused machine's window is {state['client']}")
        check(not shell.find_message(r"lockdown applied: .*"), "a refused machine was locked")
        answer = shell.invoke(LOCAL_PAGE, "start_sitting")
        check(not shell.find_message(r"lockdown applied: .*"),
              f"start_sitting locked a refused machine ({answer})")
        check(not shell.covers(), "a display cover is shown")
        check(shell.running(), "the refusal ended the shell")
    return case


case_refusal_virtual_machine = refusal_case("virtual-machine")
case_refusal_remote_session = refusal_case("remote-session")


def read_clipboard(shell):
    """The clipboard's text as a one-element tuple, or None when its owner did not answer in time:
    on a busy machine a request made while the owner is still taking the clipboard can go
    unanswered, and is then simply made again."""
    try:
        read = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=shell.env,
                              capture_output=True, timeout=5)
    except subprocess.TimeoutExpired:
        return None
    return (read.stdout,)


def case_briefing(shell):
    """Disallowed applications listed by briefing, then closed by the lockdown (and again when
    started anew), each written; the window framed; system keys swallowed; the clipboard emptied;
    the start page; a tick each second."""
    shell.prepare(two_monitors=True)
    shell.start_devserver()
    dummies = []
    for name in DISALLOWED:
        copy = os.path.join(shell.work, name)
        shutil.copyfile(shell.options.dummy, copy)
        dummies.append(shell.start_program(copy))
    # Something on the clipboard, put there through Wine's X11 clipboard.
    # xclip stays in the foreground and serves the text until another program owns the clipboard.
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], env=shell.env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    shell.others.append(owner)
    owner.stdin.write(b"notes")
    owner.stdin.close()
    wait_until("the text on the clipboard", 30, lambda: read_clipboard(shell) == (b"notes",))
    shell.start_orlu()
    wait_briefing(shell)
    # Named by their file names without ".exe" (the dummy has no version block), in order.
    expected = sorted(name[:-len(".exe")] for name in DISALLOWED)
    wait_until("the briefing to list the dummy programs", 30, lambda: shell.invoke(
        LOCAL_PAGE, "briefing") == {"ok": True, "value": {"applications": expected}}, step=0.5)

    state = begin_sitting(shell)
    check(state["rect"] == state["monitor"], f"the framed window is not the monitor: {state}")
    check(state["monitor"] == {"left": 0, "top": 0, "width": MONITOR[0], "height": MONITOR[1]},
          f"the exam window is not on the first monitor: {state}")
    covers = wait_until("a display cover", 20, shell.covers)
    second = {"left": MONITOR[0], "top": 0, "width": MONITOR[0], "height": MONITOR[1]}
    check([c["rect"] for c in covers] == [second], f"the covers are not the second monitor: {covers}")
    check(not state["caption"] and not state["thickframe"], f"the framed window has a frame: {state}")
    check(not state["close_enabled"], "the framed window can still be closed from its menu")
    for process in dummies:
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("a disallowed program was not closed")
    closed = wait_until("a process_closed event for every dummy", 20, lambda: (
        lambda found: found if all(any(e.get("name", "").lower() == n for e in found)
                                   for n in DISALLOWED) else None)(shell.events_of("process_closed")))
    check(all(e.get("closed") is True for e in closed), f"process_closed events: {closed}")

    # Started anew while the sitting goes on: closed again by the monitor.
    again = shell.start_program(os.path.join(shell.work, DISALLOWED[0]))
    try:
        again.wait(timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure("a disallowed program started during the sitting was not closed")
    wait_until("a second process_closed event", 20, lambda: len(
        [e for e in shell.events_of("process_closed") if e.get("name", "").lower() ==
         DISALLOWED[0]]) >= 2)

    # The clipboard is empty.
    (pasted,) = wait_until("an answer from the clipboard", 30, lambda: read_clipboard(shell))
    check(pasted != b"notes", "the clipboard still holds the text")

    # The start page.
    wait_until("the start page", 30, lambda: shell.command("page")["address"] == START_URL)
    # One tick a second: the lockdown's tick keeps the main thread's heartbeat going, so the
    # watchdog stays quiet for well past its limit while the window stays framed.
    check(shell.running(), "the shell ended during the sitting")
    shell.screenshot("sitting")


def case_leave(shell):
    """Ctrl+Q opens the task dialog over the exam window; Stay keeps the sitting; Leave restores
    the machine (covers, hook) and ends with 0."""
    shell.start(two_monitors=True)
    wait_briefing(shell)
    # Before the sitting, keys reach another window: the way the hook's end is seen below.
    recorder = shell.start_key_recorder()
    wait_until("a key to reach the recorder before the sitting", 30, lambda: (
        shell.press(recorder, "a") or VK_A in shell.recorded_keys()), step=1)
    begin_sitting(shell)
    check(len(shell.covers()) == 1, f"display covers during the sitting: {shell.covers()}")
    exam = wait_until("the exam window on the display", 15, lambda: shell.x_windows(EXAM_TITLE))[0]
    shell.press(exam, "ctrl+q")
    dialog = wait_until("the leave dialog", 15, lambda: [
        d for d in shell.command("dialogs") if d["title"] == LEAVE_TITLE])[0]
    check(dialog["owned_by_exam"], f"the leave dialog is not owned by the exam window: {dialog}")
    shell.screenshot("leave-dialog")
    x_dialog = wait_until("the leave dialog on the display", 10,
                          lambda: shell.x_windows(LEAVE_TITLE))[0]
    # Stay is the default button: Return answers it (Wine's task dialog ignores Escape).
    shell.press(x_dialog, "Return")
    wait_until("the dialog to close", 15, lambda: not [
        d for d in shell.command("dialogs") if d["title"] == LEAVE_TITLE])
    state = shell.command("window")
    check(state["topmost"] and state["popup"], f"Stay undid the sitting's framing: {state}")
    check(len(shell.covers()) == 1, "Stay took the display cover away")
    check(shell.running(), "Stay ended the shell")

    shell.press(exam, "ctrl+q")
    wait_until("the leave dialog again", 15, lambda: [
        d for d in shell.command("dialogs") if d["title"] == LEAVE_TITLE])
    x_dialog = wait_until("the leave dialog on the display", 10,
                          lambda: shell.x_windows(LEAVE_TITLE))[0]
    shell.press(x_dialog, "shift+Tab", "Return")
    code = shell.wait_exit(30)
    check(code == 0, f"orlu.exe ended with {code} after Leave")
    check(shell.find_message(RESTORED), "Leave did not restore the machine")
    # The hook is gone: keys reach another window again.
    wait_until("a key to reach the recorder after Leave", 30, lambda: (
        shell.press(recorder, "b") or VK_B in shell.recorded_keys()), step=1)


def case_outdated(shell):
    """The outdated answer, then Ctrl+Q: ends with 0 and shows no dialog."""
    shell.start(graphql="outdated")
    begin_sitting(shell)
    wait_until("the outdated refusal page", 60, lambda: shell.command("page")["address"] ==
               f"{LOCAL_PAGE}?refusal=outdated")
    exam = wait_until("the exam window on the display", 15, lambda: shell.x_windows(EXAM_TITLE))[0]
    shell.press(exam, "ctrl+q")
    code = shell.wait_exit(30)
    check(code == 0, f"orlu.exe ended with {code} after leaving the outdated page")
    check(not shell.x_windows(LEAVE_TITLE), "a leave dialog was shown")


CONSOLE = {"ORLU_TEST_CONSOLE": "1"}


def case_console_termination(shell):
    """A console termination request (Wine turns SIGINT into Ctrl+C for a process with a console)
    restores the machine and ends with 0."""
    shell.start(extra_env=CONSOLE)
    wait_briefing(shell)
    begin_sitting(shell)
    shell.orlu.send_signal(signal.SIGINT)
    code = shell.wait_exit(30)
    check(code == 0, f"orlu.exe ended with {code} after a termination request")
    check(shell.find_message(r"asked to terminate: restoring the machine and quitting"),
          "the termination was not logged")
    check(shell.find_message(RESTORED), "the machine was not restored")
    check(not shell.x_windows(LEAVE_TITLE), "a leave dialog was shown")


def case_second_termination(shell):
    """A second termination request before the first has ended the shell ends it with 130."""
    shell.start(extra_env=CONSOLE)
    begin_sitting(shell)
    # The main thread is held, so the first request cannot finish before the second arrives (two
    # signals of one kind sent at once may arrive as one).
    check(shell.command("hang") == "hanging", "the hang command was not taken")
    shell.orlu.send_signal(signal.SIGINT)
    shell.wait_message(r"asked to terminate: restoring the machine and quitting", 20)
    shell.orlu.send_signal(signal.SIGINT)
    code = shell.wait_exit(20)
    check(code == 130, f"orlu.exe ended with {code} after two termination requests")
    asked = shell.count_message("asked to terminate: restoring the machine and quitting")
    check(asked == 1, f"the first request was logged {asked} times")


def case_session_end(shell):
    """The session ends (wineboot -e): the machine is restored before the process ends."""
    shell.start()
    begin_sitting(shell)
    subprocess.run(["wineboot", "-e"], env=shell.env, stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=60)
    code = shell.wait_exit(30)
    check(shell.find_message(RESTORED), f"the machine was not restored before the session ended "
                                        f"(exit {code})")


def case_watchdog(shell):
    """A hung main thread ends the process with 70, and nothing is restored."""
    shell.start()
    begin_sitting(shell)
    check(shell.command("hang") == "hanging", "the hang command was not taken")
    code = shell.wait_exit(90)
    check(code == 70, f"orlu.exe ended with {code} after the main thread hung")
    check(shell.find_message(r"the main thread hasn't answered for \d+ s; quitting so the machine "
                             r"isn't left locked"), "the watchdog's line is missing")
    check(not shell.find_message(r"asked to terminate.*"), "a termination was logged")


def case_browser_loss(shell):
    """The browser process ends soon after the start: the machine is restored and the shell
    quits."""
    shell.start()
    begin_sitting(shell)
    shell.command("process_failed", {"kind": BROWSER_PROCESS_EXITED})
    shell.wait_message(r"WebView2 failed: .*", 20)
    shell.wait_message(r"the web view is gone soon after starting: restoring the machine and "
                       r"quitting", 20)
    code = shell.wait_exit(30)
    check(code == 0, f"orlu.exe ended with {code} after the browser was lost")
    failed = shell.events_of("web_view_failed")
    check(len(failed) == 1, f"web_view_failed events: {failed}")


def case_blocked_actions(shell):
    """A refused navigation, a new window, a download, a refused frame and a document request
    answered 403, each written exactly as its integrity event."""
    shell.start()
    begin_sitting(shell)
    wait_until("the start page", 60, lambda: shell.command("page")["address"] == START_URL)
    outside = f"http://127.0.0.1:{OUTSIDE_PORT}"
    check(shell.command("navigate", {"url": f"{outside}/outside/link"}) is False,
          "the navigation out was allowed")
    check(shell.command("new_window", {"url": f"{outside}/outside/new-window"}) == "deny",
          "the new window was allowed")
    check(shell.command("download", {"url": f"{ORIGIN}/certifications/results.pdf"}) is False,
          "the download was allowed")
    frame = shell.command("frame_navigation", {"url": f"{outside}/outside/frame"})
    check(frame["cancelled"], f"the frame was not cancelled: {frame}")
    document = shell.command("document_request", {"url": f"{outside}/outside/document"})
    check(document["response"] == {"status": 403, "reason": "Forbidden", "headers": "",
                                   "has_content": False},
          f"the outside document was not answered 403 Forbidden: {document}")
    allowed = shell.command("document_request", {"url": f"{ORIGIN}/certifications/next"})
    check(allowed["response"] is None, f"an exam document was answered by the shell: {allowed}")
    expected = [
        {"kind": "navigation_blocked", "url": f"{outside}/outside/link"},
        {"kind": "new_window_blocked", "url": f"{outside}/outside/new-window"},
        {"kind": "download_blocked", "url": f"{ORIGIN}/certifications/results.pdf"},
        {"kind": "navigation_blocked", "url": f"{outside}/outside/frame"},
    ]

    # Exactly these, in this order: the refused document is answered, not written.
    try:
        wait_until("the integrity event of every refused action", 15,
                   lambda: [e["event"] for e in shell.events()] == expected)
    except Failure:
        raise Failure(f"events written: {shell.events()}")
    for entry in shell.events():
        check(set(entry) == {"at", "event"}, f"an event line with other keys: {entry}")
        check(isinstance(entry["at"], int) and entry["at"] > 1_600_000_000_000,
              f"an event without a plausible time: {entry}")
    check(shell.running(), "the shell ended by itself")


def case_log_moved_aside(shell):
    """A log of 1 MiB in the Windows log folder is moved to orlu.previous.log at the next start."""
    shell.prepare()
    shell.start_devserver()
    users = glob.glob(os.path.join(shell.prefix, "drive_c", "users", "*", "AppData", "Local"))
    users = [u for u in users if "Public" not in u]
    check(users, "the prefix has no user's AppData\\Local")
    logs = os.path.join(users[0], "com.kestrova.orlu", "logs")
    os.makedirs(logs)
    line = b"[2025-03-01T00:00:01Z INFO  orlu_app] an earlier run\n"
    full = (line * (1_048_576 // len(line) + 1))[:1_048_575] + b"\n"
    with open(os.path.join(logs, "orlu.log"), "wb") as log:
        log.write(full)
    shell.start_orlu()
    shell.wait_message(r"the log is written to .*", 60)
    with open(os.path.join(logs, "orlu.previous.log"), "rb") as previous:
        check(previous.read() == full, "orlu.previous.log is not the 1 MiB log")
    lines = shell.log_lines()
    check(lines and lines[0].endswith(f"Kestrova Lockway {VERSION} opening {START_URL}"),
          f"the new log begins with {lines[:1]!r}")


CASES = {name[len("case_"):]: function for name, function in globals().items()
         if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    for name in ("orlu", "devserver", "dummy", "trust-ca", "key-recorder", "certs", "work"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--timeout", type=float, default=140)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()
    for name in ("orlu", "devserver", "dummy", "trust_ca", "key_recorder", "certs", "work"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    if not os.access(options.devserver, os.X_OK):
        print(f"missing {options.devserver}: build the dev configuration first", file=sys.stderr)
        return 1
    os.makedirs(options.work, exist_ok=True)

    return run_case(options.case, CASES[options.case], Shell(options, options.case),
                    options.timeout)


if __name__ == "__main__":
    sys.exit(main())
