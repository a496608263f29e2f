#!/usr/bin/env python3
"""What scripts/run builds is the product alone.

The `product` target of the build tree under test, and every target of a tree
configured afresh with ORLEN_BUILD_TESTS=OFF (a package's build), must build
the player and hold no test program, benchmark or fuzz target: no source from
tests/ or bench/ compiled, nothing linked into the tests' or benchmarks'
folders, no GoogleTest and no libFuzzer.

    product_build_test.py SOURCE_DIR BUILD_DIR CMAKE NINJA
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def commands(ninja, build, target):
    run = subprocess.run([ninja, "-C", build, "-t", "commands", target], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"ninja -t commands {target} failed in {build}:\n{run.stderr}")
    return run.stdout.splitlines()


def faults(source, build, lines, what):
    """The reasons the command lines `lines` are not the product alone."""
    found = []
    linked = set()
    for line in lines:
        for out in re.findall(r" -o (\S+)", line):
            rel = os.path.relpath(os.path.join(build, out), build)
            if not rel.endswith(".o"):
                linked.add(rel)
            if rel.startswith(("tests/", "bench/")) and not rel.endswith(".o"):
                found.append(f"{what} links {rel}, a test or benchmark program")
        for src in re.findall(r" -c (\S+)", line):
            rel = os.path.relpath(os.path.join(build, src), source)
            if rel.startswith(("tests/", "bench/")):
                found.append(f"{what} compiles {rel}")
        if re.search(r"lib(gtest|gmock)|-lgtest|-lgmock", line):
            found.append(f"{what} uses GoogleTest: {line[:200]}")
        if "-fsanitize=fuzzer" in line:
            found.append(f"{what} builds a fuzz target: {line[:200]}")
    if "bin/orlen-player" not in linked:
        found.append(f"{what} does not link bin/orlen-player")
    return found


def main():
    source, build, cmake, ninja = sys.argv[1:5]
    problems = faults(source, build, commands(ninja, build, "product"), "the product target")

    fresh = tempfile.mkdtemp(prefix="orlen-product-tree-")
    try:
        run = subprocess.run(
            [cmake, "-S", source, "-B", fresh, "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={ninja}",
             "-DORLEN_BUILD_TESTS=OFF"],
            capture_output=True, text=True)
        if run.returncode != 0:
            problems.append("a tree with ORLEN_BUILD_TESTS=OFF does not configure:\n" + run.stdout[-3000:] +
                            run.stderr[-3000:])
        else:
            problems += faults(source, fresh, commands(ninja, fresh, "all"), "a tree without the tests")
    finally:
        shutil.rmtree(fresh, ignore_errors=True)

    for p in problems:
        print("FAIL:", p)
    print("product build:", "FAIL" if problems else "PASS")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
