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
