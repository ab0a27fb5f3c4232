#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Two towers stand on common ground, the platform and the helpers
(runtime/core/util), and meet only in app. The runtime, lowest first: runtime/core
<- runtime/render and the io layer (IO, never each other) <- runtime/bindings
<- runtime/assembly (the composition root, which wires the layers below it) <-
runtime/host <- shell. The publisher: publisher/core <- publisher/ui <- the
screens (publisher/center, publisher/login, publisher/pay, publisher/sdk).
A lower layer reaches a higher one through an interface it declares and the
composition root fills, never an include; each CMake target links only what
its sources include, so an include that points up would also be a link that
points up. Nor may a file reach up past its includes: a weak symbol (resolved
only when a higher layer happens to be linked in) and an extern declaration
of a function that a layer the file may not include defines both fail.

Tests follow the layer they test: tests/runtime/core may include what runtime/core may,
plus the shared test support and its own folder's helpers. The end-to-end
folders (tests/player, tests/fuzz), the tests of threaded code listed in
tests/threaded_tests.txt (they live in their layers' folders) and bench/ use
the whole runtime and are not checked.

Usage: scripts/check-layers.py [repository root]
"""

import os
import re
import sys

PLATFORM = ["platform/foundation", "platform/device", "platform/gl", "platform/net", "platform/ui", "platform/gtk",
            "platform/channel", "platform/payprovider"]
UTIL = ["platform/foundation", "runtime/core/util"]
RUNTIME_CORE = PLATFORM + ["runtime/core/util", "runtime/core", "runtime/scripts"]
# The io layer's folders: one room, whose folders include each other.
IO = ["runtime/net", "runtime/dom", "runtime/storage", "runtime/files", "runtime/websocket", "runtime/media"]

# Each area and the areas its files may include (its own always included).
# The longest matching prefix decides a file's area.
RULES = {
    "platform/foundation": [],
    "platform/device": ["platform/foundation"],
    "platform/gl": ["platform/foundation"],
    "platform/net": ["platform/foundation"],
    "platform/ui": ["platform/foundation", "platform/device", "platform/gl", "platform/net"],
    "platform/gtk": ["platform/foundation", "platform/gl", "platform/ui"],
    "platform/channel": ["platform/foundation"],
    "platform/payprovider": ["platform/foundation"],
    "runtime/scripts": [],
    "runtime/core/util": ["platform/foundation"],
    "runtime/core": RUNTIME_CORE,
    "runtime/render": RUNTIME_CORE,
    **{folder: RUNTIME_CORE + IO for folder in IO},
    "runtime/bindings": RUNTIME_CORE + ["runtime/render"] + IO,
    "runtime/assembly": RUNTIME_CORE + ["runtime/render"] + IO + ["runtime/bindings"],
    "runtime/host": RUNTIME_CORE + ["runtime/render"] + IO + ["runtime/bindings", "runtime/assembly"],
    "shell": RUNTIME_CORE + ["runtime/render"] + IO + ["runtime/bindings", "runtime/assembly", "runtime/host"],
    "publisher/core": PLATFORM + ["runtime/core/util"],
    "publisher/ui": PLATFORM + ["runtime/core/util", "publisher/core"],
    "publisher/center": PLATFORM + ["runtime/core/util", "publisher/core", "publisher/ui"],
    "publisher/login": PLATFORM + ["runtime/core/util", "publisher/core", "publisher/ui"],
    "publisher/sdk": PLATFORM + ["runtime/core/util", "publisher/core", "publisher/ui"],
    "publisher/pay": PLATFORM + ["runtime/core/util", "publisher/core", "publisher/ui"],
    "app": RUNTIME_CORE + ["runtime/render"] + IO + ["runtime/bindings", "runtime/assembly", "runtime/host", "shell",
                                                 "publisher/core", "publisher/ui", "publisher/center",
                                                 "publisher/login", "publisher/sdk", "publisher/pay"],
}

# Test folders that may include more than their layer: render's tests draw
# for io's canvas element, and io's canvas element makes its contexts and
# encodes its pixels through render, so each of the two test programs links
# both layers (neither library does).
TEST_EXTRA = {
    "runtime/render": IO,
    **{folder: ["runtime/render"] for folder in IO},
}

UNCHECKED_TESTS = ("tests/player/", "tests/fuzz/", "tests/engines/")
THREADED_TESTS = "tests/threaded_tests.txt"
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
WEAK = re.compile(r'__attribute__\s*\(\(\s*(?:__)?weak|^\s*#\s*pragma\s+weak\b')
# "extern <type> name(" with no "C" linkage block: a function declared by hand.
EXTERN_FUNCTION = re.compile(r'^\s*extern\s+(?!"C")[^=;(]*?(?<![:\w])([A-Za-z_]\w*)\s*\(')
# A free function's definition: "<type> name(<parameters>) {" at the start of
# a line (members, whose names follow "::", are not free functions).
FUNCTION_DEFINITION = re.compile(
    r'^[A-Za-z_][\w:<>,\*&\s]*?(?<![:\w])([A-Za-z_]\w*)\s*\([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*\)'
    r'\s*(?:const\s*)?(?:noexcept\s*)?\{', re.M)


def area_of(path):
    """The rule area a repository path belongs to, or None."""
    best = None
    for area in RULES:
        if path == area or path.startswith(area + "/"):
            if best is None or len(area) > len(best):
                best = area
    return best


def allowed(area):
    return set(RULES[area]) | {area}


def threaded_tests(root):
    """The tests of threaded code, by their repository paths."""
    with open(os.path.join(root, THREADED_TESTS), encoding="utf-8") as listing:
        return {"tests/" + line.strip() for line in listing if line.strip() and not line.startswith("#")}


def function_definitions(root, files):
    """Each free function name defined in product code, with the areas defining it."""
    defined = {}
    for path in files:
        if path.startswith("tests/"):
            continue
        area = area_of(path)
        if area is None or not path.endswith((".c", ".cc", ".cpp", ".mm")):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for match in FUNCTION_DEFINITION.finditer(source.read()):
                defined.setdefault(match.group(1), set()).add(area)
    return defined


def check_file(root, path, errors, unchecked, defined):
    test_folder = None
    subject = path
    if path.startswith("tests/"):
        if path.startswith(UNCHECKED_TESTS) or path in unchecked:
            return
        test_folder = os.path.dirname(path)
        subject = path[len("tests/"):]
    area = area_of(subject)
    if area is None:
        return
    permitted = allowed(area)
    if test_folder is not None:
        permitted |= set(TEST_EXTRA.get(area, []))
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            if WEAK.search(line):
                errors.append(f"{path}:{number}: {area} must not declare a weak symbol (a call it cannot see)")
                continue
            extern = EXTERN_FUNCTION.match(line)
            if extern:
                above = sorted(defined.get(extern.group(1), set()) - permitted)
                if above:
                    errors.append(f"{path}:{number}: {area} must not declare {extern.group(1)}, "
                                  f"defined in {', '.join(above)}")
                continue
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if test_folder is not None:
                if target.startswith("tests/support/") or os.path.dirname(target) == test_folder:
                    continue
            target_area = area_of(target)
            if target_area is None or target_area in permitted:
                continue
            errors.append(f"{path}:{number}: {area} must not include {target} ({target_area})")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    errors = []
    unchecked = threaded_tests(root)
    files = []
    for top in ["platform", "runtime", "shell", "publisher", "app", "tests"]:
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("node_modules",))
            files += [os.path.relpath(os.path.join(folder, name), root)
                      for name in sorted(names) if name.endswith(SOURCE_SUFFIXES)]
    defined = function_definitions(root, files)
    for path in files:
        check_file(root, path, errors, unchecked, defined)
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"check-layers: {len(errors)} include(s) or declaration(s) point up or across", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
