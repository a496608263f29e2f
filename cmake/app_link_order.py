#!/usr/bin/env python3
"""Writes the application library's link script: GNU ld's own, with the
functions a launch runs placed first in the library's code.

app_link_order.py ORDER SCRIPT -- COMPILER LINK-OPTIONS...: asks the linker,
through the compiler with the library's link options, for the script it links
a shared library by (--verbose), and writes SCRIPT: that script with the
sections of the functions named in ORDER (one mangled name a line, '#' starts
a comment) as the first statement of its .text. The modules put every function
in a section of its own (.text.NAME), so the named ones are gathered, in the
list's order, ahead of the rest, which keeps its place.

Why: the loader maps the library's code from the file a page at a time, but
the kernel maps the pages around each one first touched too (64 KiB of them):
a launch that runs a few functions in each such run of the file holds nearly
the whole code resident. Gathered, the functions a launch runs fill a few
runs of their own. A name the list has but the library no longer defines
matches nothing; one it lacks keeps its place (the list goes stale gently).
"""
import os
import subprocess
import sys
import tempfile


def default_script(link):
    with tempfile.NamedTemporaryFile(suffix=".so") as out:
        run = subprocess.run(link + ["-Wl,--verbose", "-x", "c++", "/dev/null", "-o", out.name],
                             capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"app_link_order: the linker answered {run.returncode}: {run.stderr.strip()}")
    lines = run.stdout.splitlines()
    marks = [i for i, line in enumerate(lines) if line.startswith("=======")]
    if len(marks) < 2:
        raise SystemExit("app_link_order: the linker printed no script")
    return lines[marks[0] + 1:marks[1]]


def with_order(script, names):
    out, placed = [], False
    lines = iter(script)
    for line in lines:
        out.append(line)
        if not placed and line.strip().rstrip(":").strip() == ".text":
            opening = next(lines)
            out.append(opening)
            if opening.strip() != "{":
                raise SystemExit("app_link_order: the script's .text reads unlike GNU ld's")
            out.append("    *(" + "\n      ".join(".text." + name for name in names) + ")")
            placed = True
    if not placed:
        raise SystemExit("app_link_order: the script has no .text")
    return out


def main():
    if "--" not in sys.argv or sys.argv.index("--") != 3:
        raise SystemExit("usage: app_link_order.py ORDER SCRIPT -- COMPILER LINK-OPTIONS...")
    order, target = sys.argv[1], sys.argv[2]
    link = sys.argv[4:]
    names = []
    with open(order) as f:
        for line in f:
            name = line.split("#", 1)[0].strip()
            if name:
                names.append(name)
    script = with_order(default_script(link), list(dict.fromkeys(names)))
    with open(target + ".new", "w") as f:
        f.write("\n".join(script) + "\n")
    os.replace(target + ".new", target)


if __name__ == "__main__":
    main()
