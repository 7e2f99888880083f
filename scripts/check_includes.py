#!/usr/bin/env python3
"""Compiles every source file of the release build on its own, syntax only, and fails when one
does not compile.

The test build compiles in unity batches, where a file that uses a class without including its
header still compiles when an earlier file of its batch included it; the release build of
scripts/run.sh and scripts/screenshots.sh compiles file by file and then fails. This check finds
such a file in a fraction of the time of a second build: clang reads the Qt and C++ library
headers once into a precompiled header that every file starts from, and each file is only
parsed, never compiled to code. So the project's own headers are checked exactly as a build file
by file would; a Qt or C++ library header that a file uses without including it is not caught
here (the precompiled header holds them all).

Usage: scripts/check_includes.py BUILD_DIR [JOBS]
BUILD_DIR is a configured (not necessarily built) release build with compile_commands.json.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

CLANG = "clang++-19"
# Files built with their own instruction-set flags cannot share the precompiled header.
OWN_TARGET_FLAGS = re.compile(r"^-m|^-ffp-contract=")
LIBRARY_HEADER = re.compile(r"^\s*#\s*include\s*<((Q[A-Za-z]+)|([a-z_]+))>", re.M)


def split(entry):
    """Returns (include flags, defines, other flags) of a compile command, without output/input."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    includes, defines, other = [], [], []
    i = 1
    while i < len(args):
        a = args[i]
        if a in ("-o", "-c"):
            i += 2 if a == "-o" else 1
            continue
        if a == "-isystem":
            includes += [a, args[i + 1]]
            i += 2
            continue
        if a.startswith("-I"):
            includes.append(a)
        elif a.startswith("-D"):
            defines.append(a)
        elif a == entry["file"] or not a.startswith("-"):
            pass
        elif a.startswith("-W"):
            pass
        else:
            other.append(a)
        i += 1
    return includes, defines, other


def library_headers(source_dir, files):
    """The Qt and C++ library headers the sources and their headers include by name."""
    names = set()
    paths = set(files)
    for root, _, entries in os.walk(os.path.join(source_dir, "Sources")):
        paths.update(os.path.join(root, e) for e in entries if e.endswith(".h"))
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for m in LIBRARY_HEADER.finditer(f.read()):
                names.add(m.group(1))
    return sorted(names)


def run(args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    # Generated files (moc output) are not the project's sources.
    entries = [e for e in entries if not os.path.abspath(e["file"]).startswith(build + os.sep)]
    source_dir = os.path.commonpath([os.path.abspath(e["file"]) for e in entries])
    while not os.path.isdir(os.path.join(source_dir, "Sources")) and source_dir != "/":
        source_dir = os.path.dirname(source_dir)

    # One precompiled header for all: the union of the Qt modules' include folders and defines,
    # with the language flags every file shares. Its templates are instantiated once, in it.
    shared_includes, shared_defines = [], []
    for e in entries:
        includes, defines, _ = split(e)
        for flag, folder in zip(includes, includes[1:]):
            if flag == "-isystem" and "/qt6" in folder and folder not in shared_includes:
                shared_includes += ["-isystem", folder]
        shared_defines += [d for d in defines if d.startswith("-DQT_") and d not in shared_defines]
    language = ["-std=c++20", "-fPIC", "-O3", "-DNDEBUG", "-w"]
    pch_source = os.path.join(build, "library-headers.h")
    pch = pch_source + ".pch"
    with open(pch_source, "w", encoding="utf-8") as f:
        f.write("".join(f"#include <{n}>\n" for n in library_headers(source_dir, [e["file"] for e in entries])))
    code, output = run([CLANG, "-x", "c++-header", "-fpch-instantiate-templates", *language,
                           *shared_defines, *shared_includes, pch_source, "-o", pch])
    if code != 0:
        print(output, end="")
        sys.exit("check_includes: the precompiled library headers do not compile")

    commands = []
    for e in entries:
        includes, defines, other = split(e)
        if any(OWN_TARGET_FLAGS.match(o) for o in other):
            args = [CLANG, *other, *defines, *includes, "-w"]
        else:
            own = [d for d in defines if d not in shared_defines and d != "-DNDEBUG"]
            args = [CLANG, *language, *shared_defines, *own, *includes, "-include-pch", pch]
        commands.append((e["file"], args + ["-fsyntax-only", e["file"]]))

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for (path, _), (code, output) in zip(commands, pool.map(lambda c: run(c[1]), commands)):
            if code != 0:
                failed.append(path)
                print(output, end="")
    if failed:
        print(f"check_includes: {len(failed)} of {len(commands)} files do not compile on their own "
              "(a header they use is missing from their includes):", file=sys.stderr)
        for path in failed:
            print(f"  {os.path.relpath(path, source_dir)}", file=sys.stderr)
        sys.exit(1)
    print(f"check_includes: all {len(commands)} files compile on their own")


if __name__ == "__main__":
    main()
