#!/usr/bin/env python3
"""Wakeups, threads and memory of programs left idle side by side.

idle.py SETTLE WINDOW NAME PROGRAM [NAME PROGRAM...]: starts every PROGRAM at
the same moment, lets them settle for SETTLE seconds, then counts each of their
threads' context switches over the same WINDOW seconds (a thread that sleeps
and is woken switches once per wakeup, which is what a laptop pays for), and
reads every process's thread count and memory at the same moment. Prints
"<NAME>_<figure> <value> <unit>" lines, the wakeups of each thread name among
them, busiest first.

The proportional set (Pss) charges each page of a library to every process
that maps it, divided by their number, so it falls when anything else on the
machine maps the same libraries (another GTK program, a test run) and rises
when they end. The programs are read together so that they share the same
neighbours, and each figure is printed with its parts: the resident set (Rss,
which no neighbour changes), the pages only this process maps (private), the
proportional set of anonymous, file and shared-memory pages, the part of the
proportional set that comes from pages other processes map too, and the
libraries shared most with the number of processes mapping each.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from programs import private_kib, rollup_kib, stop  # noqa: E402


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


def is_mapping_head(line):
    head = line.split(None, 1)[0] if line.strip() else ""
    return "-" in head and all(c in "0123456789abcdef-" for c in head)


def mappings_kib(pid):
    """[Pss, private] kB of the process's mappings by path ("" for the
    anonymous ones: thread arenas, stacks, graphics buffers)."""
    out = {}
    path = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            if is_mapping_head(line):
                parts = line.split(None, 5)
                path = parts[5].strip() if len(parts) > 5 else ""
                out.setdefault(path, [0, 0])
            elif line.startswith("Pss:"):
                out[path][0] += int(line.split()[1])
            elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                out[path][1] += int(line.split()[1])
    return out


def mappers(paths):
    """How many processes on the machine map each of `paths`."""
    count = dict.fromkeys(paths, 0)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/maps") as f:
                seen = {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) > 5}
        except OSError:
            continue  # the process ended, or is not ours to read
        for p in seen & count.keys():
            count[p] += 1
    return count


def memory(name, pid):
    r = rollup_kib(pid)
    private = private_kib(r)
    mappings = mappings_kib(pid)
    shared = {p: pss - private for p, (pss, private) in mappings.items() if p.startswith("/") and pss > private}
    top = sorted(shared.items(), key=lambda kv: -kv[1])[:5]
    counts = mappers([p for p, _ in top if os.path.isfile(p)])
    mb = lambda kib: f"{kib / 1024:.1f} MB"
    lines = [
        f"{name}_pss {mb(r.get('Pss', 0))}",
        f"{name}_rss {mb(r.get('Rss', 0))} (resident: what the process maps, whoever else maps it)",
        f"{name}_private {mb(private)} (pages no other process maps)",
        f"{name}_pss_anon {mb(r.get('Pss_Anon', 0))}",
        f"{name}_pss_heap {mb(mappings.get('[heap]', [0])[0])} (the main arena)",
        f"{name}_pss_anonymous_mappings {mb(mappings.get('', [0])[0])} (threads' arenas, stacks, buffers)",
        f"{name}_pss_file {mb(r.get('Pss_File', 0))}",
        f"{name}_pss_shmem {mb(r.get('Pss_Shmem', 0))}",
        f"{name}_pss_shared_part {mb(r.get('Pss', 0) - private)} (its share of pages other processes map too)",
    ]
    for path, kib in top:
        # Every System V segment has the same name, so their mappers are not counted.
        by = f"mapped by {counts[path]} processes" if os.path.isfile(path) else "shared memory"
        lines.append(f"{name}_pss_shared_with {mb(kib)} ({os.path.basename(path)}, {by})")
    return lines


def main():
    settle, window = float(sys.argv[1]), float(sys.argv[2])
    pairs = sys.argv[3:]
    programs = list(zip(pairs[0::2], pairs[1::2]))
    children = [(name, subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                for name, program in programs]
    try:
        time.sleep(settle)
        for name, child in children:
            if child.poll() is not None:
                print(f"{name}_idle_wakeups_per_s NOT MEASURED (the program ended during its settling)")
                return 1
        before = {name: threads(child.pid) for name, child in children}
        time.sleep(window)
        after = {name: threads(child.pid) for name, child in children}
        lines = {name: memory(name, child.pid) for name, child in children}
        for name, _ in children:
            per_name = {}
            for tid, (thread, switches) in after[name].items():
                start = before[name].get(tid, (thread, 0))[1]
                per_name[thread] = per_name.get(thread, 0) + (switches - start)
            total = sum(per_name.values())
            print(f"{name}_idle_wakeups_per_s {total / window:.2f} /s")
            print(f"{name}_threads {len(after[name])} threads")
            print("\n".join(lines[name]))
            for thread, count in sorted(per_name.items(), key=lambda kv: -kv[1]):
                if count > 0:
                    print(f"{name}_wakeups_of_{thread.replace(' ', '_')} {count / window:.2f} /s")
    finally:
        for _, child in children:
            stop(child)
    return 0


if __name__ == "__main__":
    sys.exit(main())
