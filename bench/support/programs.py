"""Helpers the Python benchmarks share for the programs they start."""
import signal
import subprocess


def stop(child):
    """Ends `child` as the desktop ends a program (SIGTERM), killing it if it
    has not ended within 20 s."""
    child.send_signal(signal.SIGTERM)
    try:
        child.wait(timeout=20)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()


def rollup_kib(pid):
    """The kB lines of /proc/PID/smaps_rollup by name (Rss, Pss, Pss_Anon,
    Private_Dirty...); empty once the process has ended."""
    out = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    out[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return out


def private_kib(rollup):
    """The pages no other process maps, from a rollup_kib reading."""
    return rollup.get("Private_Clean", 0) + rollup.get("Private_Dirty", 0)
