#!/usr/bin/env python3
"""The application library exports its entries and the unique objects it shares, no function.

The base finds the entries through dlsym. A unique object (a class template's
static member, an inline function's local static, an inline variable) that the
libraries below it export and the library defines too must stay exported as
unique, so that the loader keeps one of it in the process (cmake/app_exports.py
says why). No other function is exported.

Usage: app_exports_test.py APP-LIBRARY LIBRARY-BELOW... -- ENTRY...
"""
import subprocess
import sys


def symbols(path, dynamic):
    """{name: nm's type letter} of the symbols `path` defines and exports
    (`dynamic`), or of every one in its full symbol table, local ones too;
    "u" is an exported unique object, "T", "W" and "i" a function."""
    args = ["nm", "--defined-only"] + (["-D"] if dynamic else []) + [path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            found[parts[2].split("@")[0]] = parts[1]
    return found


def faults(app, others, entries):
    exported = symbols(app, dynamic=True)
    found = [f"{app}: entry {e} is not exported" for e in entries if e not in exported]
    found += [f"{app}: exports the function {name}" for name, kind in sorted(exported.items())
              if kind in "TWi" and not name.startswith("orlen_app_")]
    # A unique object the libraries below it export and it defines as well
    # (its own copy, local or not) must be exported unique, so that the loader
    # makes the two one.
    defined = symbols(app, dynamic=False)
    shared = set()
    for other in others:
        shared |= {name for name, kind in symbols(other, dynamic=True).items() if kind == "u" and name in defined}
    found += [f"{app}: {name}, a unique object of the libraries below it, is not exported as one"
              for name in sorted(shared) if exported.get(name) != "u"]
    # A build where none are shared would check nothing.
    if not shared:
        found.append(f"{app}: defines no unique object that {', '.join(others)} export")
    return found


def main():
    if "--" not in sys.argv:
        print(__doc__, file=sys.stderr)
        return 2
    split = sys.argv.index("--")
    app, others, entries = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
    found = faults(app, others, entries)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
