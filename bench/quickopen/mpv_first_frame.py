#!/usr/bin/env python3
"""mpv's first frame on a film, N times: its own figure and the same frame from exec.

mpv's own "first video frame after restart shown" time (--msg-time) counts
from mpv's timer, which starts once the dynamic loader has mapped libmpv's
libraries; the player's figure counts from its process start. Each run gives
both readings of the same frame: mpv's own, and the wall time from just before
the child is started to the moment that line reaches this script (the fork and
a pipe read are in it, so it can only come late, never early). Prints the
median of each.

Usage: mpv_first_frame.py FILM RUNS
"""
import re
import subprocess
import sys
import time

LINE = re.compile(r"^\[ *([0-9.]+)\].*first video frame after restart shown")


def one(film):
    command = ["mpv", "--no-config", "--ao=null", "--vo=gpu", "--gpu-sw", "--hwdec=auto-safe", "--frames=1",
               "--msg-time", "-v", film]
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    own = wall = None
    for line in child.stdout:
        found = LINE.match(line)
        if found and own is None:
            wall = (time.monotonic() - start) * 1000
            own = float(found.group(1)) * 1000
    child.wait()
    return own, wall


def median(values):
    values = sorted(values)
    n = len(values)
    return (values[(n - 1) // 2] + values[n // 2]) / 2


def main():
    film, runs = sys.argv[1], int(sys.argv[2])
    own, wall = [], []
    for _ in range(runs):
        a, b = one(film)
        if a is not None:
            own.append(a)
            wall.append(b)
    if not own:
        # The bench goes on to the player's figures.
        print("NOT MEASURED: mpv showed no first frame")
        return 0
    print(f"mpv_first_frame_ms {median(own):.1f} ms")
    print(f"mpv_exec_first_frame_ms {median(wall):.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
