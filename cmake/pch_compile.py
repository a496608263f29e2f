#!/usr/bin/env python3
"""Makes a precompiled header and writes beside it what it was made from.

    pch_compile.py --base DIR LAUNCHER... -- COMPILER ARGUMENTS...

Runs LAUNCHER COMPILER ARGUMENTS (ccache and the compiler). When the output is
a GCC precompiled header (-o X.gch), it then writes X.gch.sum: a SHA-256 over
the compiler's own files, its arguments and every file the header read (taken
from the dependency file, -MF). ccache, told to with CCACHE_PCH_EXTSUM, hashes
that file in place of the header into every source that uses it.

GCC writes a different header each time it makes one from the same files, so
without this a header made afresh (its cache entry gone, or two builds making
it at once) changes the hash of every source that uses it and each of them
misses the cache. Two headers with the same sum were made by the same compiler
from the same files with the same arguments and are interchangeable.

Paths inside the build folder and inside DIR (the source folder, ccache's base
folder) count relative to it, as ccache counts them, so a build folder or a
clone elsewhere gets the same sum. The old sum is removed before the compile,
so a failed or interrupted one leaves none behind (ccache then hashes the
header itself).
"""
import hashlib
import os
import subprocess
import sys


def fail(message):
    print(f"pch_compile.py: {message}", file=sys.stderr)
    sys.exit(2)


def option_value(args, name):
    for i, arg in enumerate(args[:-1]):
        if arg == name:
            return args[i + 1]
    return None


def depfile_inputs(path):
    """The prerequisites of a Makefile-style dependency file, as written."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read().replace("\\\n", " ")
    inputs = []
    for line in text.splitlines():
        _, sep, rest = line.partition(": ")
        if not sep:
            continue
        word = ""
        escaped = False
        for ch in rest:
            if escaped:
                word += ch
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch in " \t":
                if word:
                    inputs.append(word)
                word = ""
            else:
                word += ch
        if word:
            inputs.append(word)
    return inputs


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def compiler_files(compiler):
    """The driver and the C++ compiler proper that it runs."""
    files = [compiler]
    try:
        proper = subprocess.run([compiler, "-print-prog-name=cc1plus"], capture_output=True,
                                text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        proper = ""
    if os.path.isabs(proper) and os.path.isfile(proper):
        files.append(proper)
    return files


def main(argv):
    if len(argv) < 2 or argv[0] != "--base":
        fail("usage: pch_compile.py --base DIR LAUNCHER... -- COMPILER ARGUMENTS...")
    base = argv[1].rstrip(os.sep)
    rest = argv[2:]
    if "--" not in rest:
        fail("no -- before the compiler")
    split = rest.index("--")
    launcher, command = rest[:split], rest[split + 1:]
    if not command:
        fail("no compiler given")

    output = option_value(command, "-o")
    depfile = option_value(command, "-MF")
    making_header = output is not None and output.endswith(".gch")
    if making_header:
        if depfile is None:
            fail("a precompiled header needs its dependency file (-MF)")
        try:
            os.remove(output + ".sum")
        except FileNotFoundError:
            pass

    status = subprocess.run(launcher + command).returncode
    if status != 0 or not making_header:
        return status

    build = os.getcwd()
    prefixes = []
    for folder in (build, base, os.path.realpath(base)):
        if folder + os.sep not in prefixes:
            prefixes.append(folder + os.sep)

    def relative(text):
        for prefix in prefixes:
            text = text.replace(prefix, "")
        return text

    h = hashlib.sha256()

    def add(kind, text):
        h.update(f"{kind} {len(text)}\n{text}\n".encode("utf-8", "surrogateescape"))

    compiler = command[0]
    if not os.path.isabs(compiler):
        compiler = subprocess.run(["sh", "-c", 'command -v "$1"', "sh", compiler],
                                  capture_output=True, text=True).stdout.strip() or compiler
    for path in compiler_files(compiler):
        add("compiler", file_digest(path))
    for arg in command[1:]:
        add("argument", relative(arg))
    for path in depfile_inputs(depfile):
        add("input", relative(path))
        add("content", file_digest(path))

    partial = f"{output}.sum.{os.getpid()}"
    with open(partial, "w", encoding="ascii") as f:
        f.write(h.hexdigest() + "\n")
    os.replace(partial, output + ".sum")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
