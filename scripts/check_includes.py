#!/usr/bin/env python3
"""Compiles every source file of the release build on its own, syntax only, and fails when one
does not compile.

The test build compiles in unity batches, where a file that uses a class without including its
header still compiles when an earlier file of its batch included it; the release build of
scripts/run.sh and scripts/screenshots.sh compiles file by file and then fails. This check finds
such a file in a fraction of the time of a second build: clang reads the Qt and C++ library
headers once into a precompiled header that every file starts from, and each file is only
parsed, never compiled to code. So the project's own headers are checked exactly as a build file
by file would. A Qt class that a file uses without including its header is not caught that way
(the precompiled header holds them all), so a second pass lists the headers each file really
includes (the preprocessor's dependency list, which is quick) and reports a Qt class used in the
file whose header is not among them. The test sources are checked as the program's are.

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
LIBRARY_HEADER = re.compile(r"^\s*#\s*include\s*<((Q[A-Za-z]+)|([a-z_]+)|(gtest/gtest\.h)|(gmock/gmock\.h))>", re.M)
# A Qt class named where its whole type is needed: a member, a constructor, a template or a value.
QT_CLASS_USE = re.compile(r"(?<![\w:])(?<!class )(?<!struct )(Q[A-Z][A-Za-z0-9]*)\b(?=\s*(?:::|\(|\{|<|[A-Za-z_]))")
COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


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


def qt_class_headers(include_folders):
    """Qt's class headers (QtCore/QCoreApplication) name the header that declares the class."""
    headers = {}
    for folder in include_folders:
        if not re.search(r"/qt6/Qt[A-Za-z]+$", folder):
            continue
        for name in os.listdir(folder):
            if not re.fullmatch(r"Q[A-Z][A-Za-z0-9]*", name):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                m = re.search(r'#include "([a-z0-9_]+\.h)"', f.read())
            if not m:
                continue
            header = os.path.realpath(os.path.join(folder, m.group(1)))
            # Some are only collections of other headers (qvariantmap.h): the class is declared
            # elsewhere, and any of several headers may bring it.
            with open(header, encoding="utf-8", errors="replace") as f:
                declares = re.search(rf"\b(?:class|struct|using)\s+(?:Q_\w+\s+)?{name}\b|"
                                     rf"typedef[^;]*\b{name}\s*;", f.read())
            if declares:
                headers.setdefault(name, header)
    return headers


def included_headers(args):
    """The headers a compile command reads, from the preprocessor's dependency list."""
    code, output = run(args)
    if code != 0:
        return None, output
    paths = output.replace("\\\n", " ").split(":", 1)[-1].split()
    return {os.path.realpath(p) for p in paths}, ""


def missing_qt_classes(path, headers, qt_headers):
    with open(path, encoding="utf-8", errors="replace") as f:
        code = COMMENT_OR_STRING.sub(" ", f.read())
    used = sorted({m.group(1) for m in QT_CLASS_USE.finditer(code)})
    return [c for c in used if c in qt_headers and qt_headers[c] not in headers]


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
    # The Qt classes each file uses, against the headers it really includes.
    qt_headers = qt_class_headers(shared_includes[1::2])
    scans = []
    for e in entries:
        includes, defines, other = split(e)
        own = [o for o in other if OWN_TARGET_FLAGS.match(o)]
        scans.append((e["file"], [CLANG, "-M", "-w", *language, *own, *defines, *includes, e["file"]]))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for (path, _), (headers, output) in zip(scans, pool.map(lambda c: included_headers(c[1]), scans)):
            if headers is None:
                print(output, end="")
                failed.append(path)
                continue
            missing = missing_qt_classes(path, headers, qt_headers)
            if missing:
                print(f"{path}: uses {', '.join(missing)} without including "
                      f"{', '.join('<' + c + '>' for c in missing)}")
                failed.append(path)

    if failed:
        print(f"check_includes: {len(failed)} of {len(commands)} files do not compile on their own "
              "(a header they use is missing from their includes):", file=sys.stderr)
        for path in failed:
            print(f"  {os.path.relpath(path, source_dir)}", file=sys.stderr)
        sys.exit(1)
    print(f"check_includes: all {len(commands)} files compile on their own")


if __name__ == "__main__":
    main()
