#!/usr/bin/env python3
"""The program and its libraries look for libraries only in their own folders.

Each file's run-time search path (RUNPATH or RPATH in its dynamic section) may
hold only entries under $ORIGIN: an empty entry is the current folder, where
a film may have been opened from, and a build folder's absolute path would
follow the program nowhere once installed.

Usage: search_path_test.py FILE...
"""
import subprocess
import sys


def search_paths(path):
    """The RUNPATH and RPATH entries of an ELF file, in order."""
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    entries = []
    for line in out.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            value = line[line.index("[") + 1:line.rindex("]")]
            entries.extend(value.split(":"))
    return entries


def faults(path):
    return [f"{path}: search path entry {entry!r} is not under $ORIGIN"
            for entry in search_paths(path) if not entry.startswith("$ORIGIN")]


def main():
    found = []
    for path in sys.argv[1:]:
        found.extend(faults(path))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
