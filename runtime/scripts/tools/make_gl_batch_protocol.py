#!/usr/bin/env python3
"""Build-time tool: makes both sides of the GL command batch from its one
table (runtime/render/batch/gl_batch_protocol.txt, which says the table's form).

  make_gl_batch_protocol.py <table.txt> <commands.h> <protocol.js>

commands.h holds the C++ command ids, the id ranges of the three families
and the table itself (id, family, name, argument words); the decoder and the
word measure build their dense tables from it. protocol.js is the module the
script writer records by: for each family, each command's name, id and
argument words. A table that breaks a rule stops the build with the line at
fault. Files are written only when their text changes, so an edit of a
comment in the table rebuilds nothing.
"""

import os
import re
import sys

from generated_files import TableError, table_lines, write_if_changed

FAMILIES = ("webgl", "canvas2d", "control")
CPP_FAMILY = {"webgl": "kBatchWebGL", "canvas2d": "kBatchCanvas2D", "control": "kBatchControl"}
CPP_RANGE = {"webgl": "WebGL", "canvas2d": "2D", "control": "Control"}
LETTERS = set("ifbolmcs")
LINE = re.compile(r"^(\d+)\s+([A-Za-z][A-Za-z0-9_]*)(?:\s+([a-z0-9*]+))?(?:\s*=\s*(k[A-Za-z0-9_]+))?\s*$")


def expand(words, where):
    """The argument words one letter each: counts spelled out, rules checked."""
    out = ""
    for letter, count in re.findall(r"([a-z*])(\d*)", words):
        if letter != "*" and letter not in LETTERS:
            raise TableError(f"{where}: unknown argument word '{letter}'")
        if letter == "*" and count:
            raise TableError(f"{where}: '*' takes no count")
        n = int(count) if count else 1
        if n < 1:
            raise TableError(f"{where}: a count of {n}")
        out += letter * n
    if "".join(re.findall(r"[a-z*]\d*", words)) != words:
        raise TableError(f"{where}: cannot read the argument words '{words}'")
    if "s" in out[:-1]:
        raise TableError(f"{where}: text must be the last argument")
    if "*" in out:
        if out != "cmf*":
            raise TableError(f"{where}: a counted command is 'cmf*' (count, image, floats)")
    elif "c" in out:
        raise TableError(f"{where}: a count needs 'f*' after its image")
    return out


def constant_of(name):
    base = name[len("native"):] if name.startswith("native") and name[6:7].isupper() else name
    return "kCmd" + base[0].upper() + base[1:]


def read_table(path):
    commands = []
    family = None
    seen_ids, seen_constants, seen_names = {}, {}, set()
    for where, line in table_lines(path):
        section = re.fullmatch(r"\[([a-z0-9]+)\]", line)
        if section:
            family = section.group(1)
            if family not in FAMILIES:
                raise TableError(f"{where}: unknown family [{family}]")
            continue
        match = LINE.match(line)
        if not match:
            raise TableError(f"{where}: cannot read '{line}'")
        if family is None:
            raise TableError(f"{where}: a command before the first [family]")
        ident, name, words, constant = match.groups()
        ident = int(ident)
        if not 0 < ident < 2**32:
            raise TableError(f"{where}: id {ident} is not a word")
        if ident in seen_ids:
            raise TableError(f"{where}: id {ident} is already {seen_ids[ident]}")
        if (family, name) in seen_names:
            raise TableError(f"{where}: {family} has {name} twice")
        constant = constant or constant_of(name)
        if constant in seen_constants:
            raise TableError(f"{where}: {constant} is already id {seen_constants[constant]}")
        args = expand(words or "", where)
        if commands and commands[-1]["family"] == family and commands[-1]["id"] >= ident:
            raise TableError(f"{where}: ids of a family go up")
        seen_ids[ident] = name
        seen_constants[constant] = ident
        seen_names.add((family, name))
        commands.append({"id": ident, "name": name, "args": args, "family": family, "constant": constant})
    ranges = {}
    for family in FAMILIES:
        ids = [c["id"] for c in commands if c["family"] == family]
        if not ids:
            raise TableError(f"{path}: no [{family}] commands")
        ranges[family] = (min(ids), max(ids))
    order = sorted(FAMILIES, key=lambda f: ranges[f][0])
    for lower, upper in zip(order, order[1:]):
        if ranges[lower][1] >= ranges[upper][0]:
            raise TableError(f"{path}: the ids of [{lower}] and [{upper}] overlap")
    return commands, ranges


def header_of(commands, ranges, table_name):
    out = [
        f"// Made at build time by make_gl_batch_protocol.py from {table_name};",
        "// not to be edited. The table's own comments say what each word is.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace vorel {",
        "",
        "enum BatchCommandFamily : uint8_t {",
    ]
    out += [f"  {CPP_FAMILY[f]} = {n}," for n, f in enumerate(FAMILIES)]
    out += ["};", "", "// The first and last id of each family (ids between them may be undefined)."]
    for family in FAMILIES:
        first, last = ranges[family]
        out.append(f"constexpr uint32_t kBatch{CPP_RANGE[family]}First = {first};")
        out.append(f"constexpr uint32_t kBatch{CPP_RANGE[family]}Last = {last};")
    out += ["", "enum BatchCommandId : uint32_t {"]
    out += [f"  {c['constant']} = {c['id']}," for c in commands]
    out += [
        "};",
        "",
        "// One command: its id, family, the context method the script records it",
        "// for, and its argument words after the id, one letter each.",
        "struct BatchCommandInfo {",
        "  uint32_t id;",
        "  BatchCommandFamily family;",
        "  const char* name;",
        "  const char* args;",
        "};",
        "",
        "inline constexpr BatchCommandInfo kBatchCommandTable[] = {",
    ]
    out += [f"    {{{c['constant']}, {CPP_FAMILY[c['family']]}, \"{c['name']}\", \"{c['args']}\"}},"
            for c in commands]
    out += ["};", "", "}  // namespace vorel", ""]
    return "\n".join(out)


def script_of(commands, table_name):
    out = [
        f"// Made at build time by make_gl_batch_protocol.py from {table_name};",
        "// not to be edited. For each family of the GL command batch: each",
        "// command's name, id and argument words after the id, one letter each.",
        "'use strict';",
    ]
    for family in FAMILIES:
        out.append(f"exports.{family} = {{")
        out += [f"  {c['name']}: [{c['id']}, '{c['args']}']," for c in commands if c["family"] == family]
        out.append("};")
    out.append("")
    return "\n".join(out)


def main(argv):
    if len(argv) != 4:
        print("usage: make_gl_batch_protocol.py <table.txt> <commands.h> <protocol.js>", file=sys.stderr)
        return 2
    table, header, script = argv[1:]
    try:
        commands, ranges = read_table(table)
    except (TableError, OSError) as error:
        print(f"make_gl_batch_protocol: {error}", file=sys.stderr)
        return 1
    name = "runtime/render/batch/" + os.path.basename(table)
    write_if_changed(header, header_of(commands, ranges, name))
    write_if_changed(script, script_of(commands, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
