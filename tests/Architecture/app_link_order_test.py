#!/usr/bin/env python3
"""The application library's code starts with the functions its link order names.

cmake/app_link_order.py links the library with the functions named in
src/OrlenApp/orlen-app.order ahead of the rest of its code. Every function
the list names and the library defines lies at the start of its code (cold
parts lie apart), and the list names some that the library defines (a stale
list would gather nothing).

Usage: app_link_order_test.py APP-LIBRARY ORDER
"""
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    library, order = sys.argv[1:]
    with open(order) as f:
        listed = {line.split("#", 1)[0].strip() for line in f} - {""}
    out = subprocess.run(["nm", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    at = {}
    for line in out.splitlines():
        parts = line.split()
        # A function's cold part (NAME.cold) lies with the other unlikely code.
        if len(parts) == 3 and parts[1] in "tTwW" and ".cold" not in parts[2]:
            at.setdefault(int(parts[0], 16), set()).add(parts[2])
    named = sorted(address for address, names in at.items() if names & listed)
    if len(named) < len(listed) // 4:
        print(f"{library}: defines {len(named)} of the {len(listed)} functions {order} names")
        return 1
    # Gathered, they fill the start of the code: the span from the first to
    # the last of them is a small part of it (with them scattered it is all
    # of it). The span holds a few others besides (a function's clones and
    # same-named local functions of other files share its section name).
    start, end = min(at), max(at)
    first, last = named[0], named[-1]
    if first - start > (end - start) // 20 or last - first > (end - start) // 4:
        print(f"{library}: the {len(named)} functions {order} names span {first - start:#x}-{last - start:#x} "
              f"of its {end - start:#x} bytes of code, not its start")
        return 1
    return 0

if __name__ == "__main__":
    sys.exit(main())
