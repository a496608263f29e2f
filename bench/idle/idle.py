#!/usr/bin/env python3
"""Wakeups, threads and memory of a program left idle.

idle.py NAME SETTLE WINDOW -- PROGRAM [ARGS...]: starts PROGRAM, lets it settle
for SETTLE seconds, then counts each of its threads' context switches over
WINDOW seconds (a thread that sleeps and is woken switches once per wakeup,
which is what a laptop pays for), and reads the process's thread count and
proportional set size. Prints "<NAME>_<figure> <value> <unit>" lines, the
wakeups of each thread name among them, busiest first.
"""
import os
import signal
import subprocess
import sys
import time


def threads(pid):
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            out[tid] = (name, switches)
        except OSError:
            pass  # the thread ended between the listing and the read
    return out


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def main():
    name, settle, window = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    program = sys.argv[sys.argv.index("--") + 1:]
    child = subprocess.Popen(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        if child.poll() is not None:
            print(f"{name}_idle_wakeups_per_s NOT MEASURED (the program ended during its settling)")
            return 1
        before = threads(child.pid)
        time.sleep(window)
        after = threads(child.pid)
        per_name = {}
        for tid, (thread, switches) in after.items():
            start = before.get(tid, (thread, 0))[1]
            per_name[thread] = per_name.get(thread, 0) + (switches - start)
        total = sum(per_name.values())
        print(f"{name}_idle_wakeups_per_s {total / window:.2f} /s")
        print(f"{name}_threads {len(after)} threads")
        print(f"{name}_pss {pss_kib(child.pid) / 1024:.1f} MB")
        for thread, count in sorted(per_name.items(), key=lambda kv: -kv[1]):
            if count > 0:
                print(f"{name}_wakeups_of_{thread.replace(' ', '_')} {count / window:.2f} /s")
    finally:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(timeout=20)
        except subprocess.TimeoutExpired:
            child.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
