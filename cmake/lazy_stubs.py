#!/usr/bin/env python3
"""Writes the C++ source of a library's stand-in functions, loaded on first use.

    lazy_stubs.py OUTPUT PREFIX LIBRARY:NAME_PREFIX[,NAME_PREFIX...] ...

For every function LIBRARY exports whose name starts with one of the name
prefixes, OUTPUT gets a hidden function of the same name (x86-64) that jumps
to the real one through a slot; while the slot is empty it calls
`PREFIX_resolve(index)` (written by hand beside the program), which loads the
library by its SONAME, fills the slot and returns the address. A program
linked with these stand-ins (and --as-needed) does not name the library at
all: the library loads when one of its functions is first called.

The tables the resolver reads: PREFIX_slots, PREFIX_names, PREFIX_library
(the index of each name's library) and PREFIX_sonames, PREFIX_count.
"""
import re
import subprocess
import sys


def soname(path):
    out = subprocess.run(["objdump", "-p", path], check=True, capture_output=True, text=True).stdout
    match = re.search(r"^\s*SONAME\s+(\S+)", out, re.M)
    if not match:
        sys.exit(f"lazy_stubs: {path} has no SONAME")
    return match.group(1)


def functions(path, prefixes):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in ("T", "W", "i") and parts[2].startswith(tuple(prefixes)):
            names.add(parts[2].split("@")[0])
    return sorted(names)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    output, prefix = sys.argv[1], sys.argv[2]
    sonames, entries, seen = [], [], set()
    for library_arg in sys.argv[3:]:
        path, _, wanted = library_arg.partition(":")
        library = len(sonames)
        sonames.append(soname(path))
        for name in functions(path, wanted.split(",")):
            if name not in seen:
                seen.add(name)
                entries.append((name, library))
    if not entries:
        sys.exit("lazy_stubs: no functions found")
    hidden = '__attribute__((visibility("hidden")))'
    lines = [
        "// Written by cmake/lazy_stubs.py: do not edit.",
        "// NOLINTBEGIN",
        'extern "C" {',
        f"{hidden} extern const unsigned {prefix}_count = {len(entries)};",
        f"{hidden} void* {prefix}_slots[{len(entries)}] = {{}};",
        f"{hidden} extern const char* const {prefix}_sonames[{len(sonames)}] = {{"
        + ", ".join(f'"{s}"' for s in sonames) + "};",
        f"{hidden} extern const unsigned char {prefix}_library[{len(entries)}] = {{"
        + ", ".join(str(lib) for _, lib in entries) + "};",
        f"{hidden} extern const char* const {prefix}_names[{len(entries)}] = {{",
    ]
    lines += [f'    "{name}",' for name, _ in entries]
    lines += ["};", "}", ""]
    # The slow path keeps every argument register (and %al, the vector count
    # of a variadic call) across the resolver, then jumps to the function.
    asm = [
        ".pushsection .text",
        ".p2align 4",
        f".type {prefix}_slow, @function",
        f"{prefix}_slow:",
        "pushq %rdi", "pushq %rsi", "pushq %rdx", "pushq %rcx", "pushq %r8", "pushq %r9", "pushq %rax",
        "subq $128, %rsp",
    ]
    asm += [f"movdqu %xmm{i}, {16 * i}(%rsp)" for i in range(8)]
    asm += ["movl %r11d, %edi", f"call {prefix}_resolve", "movq %rax, %r11"]
    asm += [f"movdqu {16 * i}(%rsp), %xmm{i}" for i in range(8)]
    asm += ["addq $128, %rsp", "popq %rax", "popq %r9", "popq %r8", "popq %rcx", "popq %rdx", "popq %rsi",
            "popq %rdi", "jmp *%r11", f".size {prefix}_slow, .-{prefix}_slow"]
    for index, (name, _) in enumerate(entries):
        asm += [
            f".globl {name}", f".hidden {name}", f".type {name}, @function", f"{name}:",
            f"movq {prefix}_slots+{8 * index}(%rip), %r11",
            "testq %r11, %r11",
            "jz 1f",
            "jmp *%r11",
            f"1: movl ${index}, %r11d",
            f"jmp {prefix}_slow",
            f".size {name}, .-{name}",
        ]
    asm.append(".popsection")
    lines.append("asm(R\"(")
    lines += asm
    lines += [")\");", "// NOLINTEND", ""]
    text = "\n".join(lines)
    try:
        with open(output) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
