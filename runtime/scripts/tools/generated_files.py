"""What the build's table tools share: reading a table's lines, the error of
a table that breaks its rules (the tools print it, naming the line, and the
build stops), writing a made file only when its text changed, so that what
includes it is not compiled again for nothing; and, for the binding tools,
which make a header and a source of a table of runtime/bindings, their command
and how a callback reads the plain argument kinds."""

import os
import sys


# How a made callback reads script argument {i} of a plain kind into {v},
# as ScriptArgs reads it (a missing number 0, NaN 0, a missing bool false,
# a missing text "undefined").
PLAIN_ARGUMENT_READS = {
    "int": "const int32_t {v} = args.toInt({i});",
    "uint": "const uint32_t {v} = args.toUInt({i});",
    "number": "const double {v} = args.toNumber({i});",
    "float": "const float {v} = args.toFloat({i});",
    "bool": "const bool {v} = args.toBool({i});",
    "string": "const std::string {v} = args.toString({i});",
    # A text, empty for null or undefined.
    "string?": "const std::string {v} = args.isNullOrUndefined({i}) ? std::string() : args.toString({i});",
}


# Argument kinds that hold a script array's memory (zero-copy views, or
# copies of plain lists). A callback reads them after every other argument:
# converting a number or text may run the script's valueOf or toString,
# which can detach the array (ArrayBuffer.prototype.transfer), and a view
# taken before that would point at freed memory.
ARRAY_KINDS = {"bytes", "bytedata", "byteoutput", "pixels", "output", "floats", "ints"}


def array_kinds_last(kinds):
    """The positions of `kinds` in the order a callback reads them: every
    other kind left to right, then the array kinds left to right."""
    order = [n for n, kind in enumerate(kinds) if kind not in ARRAY_KINDS]
    return order + [n for n, kind in enumerate(kinds) if kind in ARRAY_KINDS]


class TableError(Exception):
    pass


def table_lines(path):
    """Each line of a table that says something, as ("<path>:<line>", its
    text): a '#' starts a comment, and blank lines are left out."""
    with open(path, encoding="utf-8") as lines:
        for number, raw in enumerate(lines, 1):
            line = raw.split("#", 1)[0].strip()
            if line:
                yield f"{path}:{number}", line


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    temp = path + ".tmp"
    with open(temp, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temp, path)


def source_head(tool, table_name, header_include):
    """The first lines of a binding tool's made source: whence it comes and
    its own header."""
    return [
        f"// Made at build time by {tool} from {table_name};",
        "// not to be edited.",
        "",
        f'#include "{header_include}"',
        "",
    ]


def make_binding_files(argv, tool_path, read_table, header_of, source_of):
    """The command <tool> <table.txt> <made.h> <made.cpp>: reads the table and
    writes both files; 1 when the table breaks a rule, 2 for a wrong call."""
    tool = os.path.basename(tool_path)
    if len(argv) != 4:
        print(f"usage: {tool} <table.txt> <made.h> <made.cpp>", file=sys.stderr)
        return 2
    table_path, header, source = argv[1:]
    try:
        table = read_table(table_path)
    except (TableError, OSError) as error:
        print(f"{os.path.splitext(tool)[0]}: {error}", file=sys.stderr)
        return 1
    name = "runtime/bindings/" + os.path.basename(table_path)
    header_include = "runtime/bindings/" + os.path.basename(header)
    write_if_changed(header, header_of(table, name, tool))
    write_if_changed(source, source_of(table, name, header_include, tool))
    return 0
