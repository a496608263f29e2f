#!/usr/bin/env python3
"""Links the application library exporting only what must be seen of it.

app_exports.py SCRIPT PATTERN... -- LINK-COMMAND...: the link launcher of
liborlen-app.so. It writes the version script SCRIPT and runs the link with it.
The script exports the names matching the PATTERNs (the entries the base calls
through dlsym) and every object the compiler marked unique (GNU_UNIQUE: static
members of class templates, function-local statics of inline functions and
inline variables) that the link's objects define. Everything else is local.

Why the unique objects stay: the base, the system library and the toolkit's
C++ libraries define some of the same ones (a header's inline variable, Boost
Asio's service ids, the JSON library's tables), and the loader makes every
exported unique object one object in the process; a hidden copy would be a
second one (a service registered under one id and looked up under another).
Functions, vtables and type names may be copied without harm (types compare by
name), and exporting them cost the library some 19,000 symbols, their names and
45,000 relocations looked up by name at every windowed launch.
"""
import os
import subprocess
import sys


def link_inputs(command):
    """The object files and static libraries a link command names (also
    through response files)."""
    found = []
    for arg in command:
        if arg.startswith("@") and os.path.isfile(arg[1:]):
            with open(arg[1:]) as f:
                found.extend(link_inputs(f.read().split()))
        elif arg.endswith((".o", ".a")) and os.path.isfile(arg):
            found.append(arg)
    return found


def unique_objects(files):
    """The names of the unique objects the files define."""
    if not files:
        return []
    out = subprocess.run(["nm", "--defined-only", "--extern-only", *files], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] == "u":
            names.add(parts[2])
    return sorted(names)


def version_script(patterns, names):
    lines = ["{", "  global:"]
    lines += [f"    {p};" for p in patterns]
    lines += [f'    "{n}";' for n in names]
    lines += ["  local:", "    *;", "};", ""]
    return "\n".join(lines)


def main():
    if "--" not in sys.argv or sys.argv.index("--") < 2:
        print("usage: app_exports.py SCRIPT PATTERN... -- LINK-COMMAND...", file=sys.stderr)
        return 2
    split = sys.argv.index("--")
    script, patterns, command = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
    text = version_script(patterns, unique_objects(link_inputs(command)))
    # Written only when it changes, so that a relink leaves its date alone.
    try:
        with open(script) as f:
            same = f.read() == text
    except OSError:
        same = False
    if not same:
        with open(script + ".new", "w") as f:
            f.write(text)
        os.replace(script + ".new", script)
    return subprocess.run([*command, f"-Wl,--version-script={script}"]).returncode


if __name__ == "__main__":
    sys.exit(main())
