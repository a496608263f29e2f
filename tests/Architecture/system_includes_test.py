#!/usr/bin/env python3
"""The libraries' headers reach the compiler as system folders.

A build with warnings as errors (ORLEN_WERROR) must fail on the project's own
code only: a library's include folder given with -I instead of -isystem would
let a warning inside that library's headers (a new Debian release of it, say)
fail the build. Every -I folder in the build's compile commands must lie in the
source tree or the build tree; with ORLEN_WERROR on, every command carries
-Werror as well.

Usage: system_includes_test.py COMPILE_COMMANDS SOURCE_DIR BINARY_DIR WERROR(ON|OFF)
"""
import json
import os
import shlex
import sys


def inside(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path == folder or path.startswith(folder + os.sep)


def faults(entries, source, binary, werror):
    found = []
    for entry in entries:
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        where = os.path.relpath(entry["file"], source)
        for i, arg in enumerate(args):
            folder = None
            if arg == "-I" and i + 1 < len(args):
                folder = args[i + 1]
            elif arg.startswith("-I") and len(arg) > 2:
                folder = arg[2:]
            if folder is None:
                continue
            folder = os.path.join(entry.get("directory", binary), folder)
            if not inside(folder, source) and not inside(folder, binary):
                found.append(f"{where}: {folder} is given with -I, not as a system folder (-isystem)")
        if werror and "-Werror" not in args:
            found.append(f"{where}: compiled without -Werror in a tree configured with ORLEN_WERROR")
    return found


def main():
    commands, source, binary, werror = sys.argv[1:5]
    with open(commands) as f:
        entries = json.load(f)
    if not entries:
        print(f"{commands} lists no compile")
        return 1
    found = faults(entries, source, binary, werror.upper() in ("ON", "1", "TRUE", "YES"))
    for line in sorted(set(found))[:50]:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
