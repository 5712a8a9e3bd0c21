"""A private X server with two monitors side by side, for the display covers: Xorg's dummy driver
with two of its outputs switched on through RandR, which Wine reports as two monitors (Xvfb's
screens it does not)."""

import os
import subprocess
import tempfile

from private_display import read_display_number

MONITOR = (1600, 1000)
# A 60 Hz mode of the monitor's size (cvt 1600 1000).
MODELINE = ["133.25", "1600", "1712", "1880", "2160", "1000", "1003", "1009", "1030", "-hsync",
            "+vsync"]

CONFIG = """Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual {width} 1000
    EndSubSection
EndSection
""".format(width=2 * MONITOR[0])


def start_two_monitor_display(env, work):
    """Starts Xorg with the dummy driver; answers (its process, the display name)."""
    config = os.path.join(work, "xorg.conf")
    with open(config, "w") as out:
        out.write(CONFIG)
    empty = tempfile.mkdtemp(prefix="xorg-conf.", dir=work)
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xorg", "-displayfd", str(write_end), "-config", config, "-configdir", empty,
         "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts", "-logfile",
         os.path.join(work, "xorg.log")],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = read_display_number(read_end, timeout=30)
    if display is None:
        process.kill()
        process.wait(timeout=10)
        raise RuntimeError("Xorg with the dummy driver did not start")
    x_env = dict(env, DISPLAY=display)

    def xrandr(*arguments):
        subprocess.run(["xrandr", *arguments], env=x_env, check=True, capture_output=True,
                       timeout=20)
    name = f"{MONITOR[0]}x{MONITOR[1]}"
    xrandr("--newmode", name, *MODELINE)
    for output in ("DUMMY0", "DUMMY1"):
        xrandr("--addmode", output, name)
    xrandr("--output", "DUMMY0", "--mode", name, "--pos", "0x0", "--primary",
           "--output", "DUMMY1", "--mode", name, "--pos", f"{MONITOR[0]}x0")
    listed = subprocess.run(["xrandr", "--listmonitors"], env=x_env, capture_output=True,
                            text=True, timeout=20).stdout
    if not listed.startswith("Monitors: 2"):
        process.kill()
        process.wait(timeout=10)
        raise RuntimeError(f"Xorg shows other monitors than two: {listed}")
    return process, display
