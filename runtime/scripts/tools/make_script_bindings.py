#!/usr/bin/env python3
"""Build-time tool: makes the script bindings of one function table
(runtime/bindings/*_functions.txt; native_functions.txt says the form).

  make_script_bindings.py <table.txt> <bindings.h> <bindings.cpp>

bindings.h declares the typed C++ functions the table names (the
hand-written files define them and include it, so a definition that drifts
from its line stops the build), the installers the build writes and the
first position of each section. bindings.cpp holds, for each line, the
engine callback that reads the script's arguments by position as
ScriptArgs reads them (a missing number 0, bool false, text "undefined"),
left to right, calls the typed function and turns its result into a script
value; and the installers, which put the functions in table order. A table
that breaks a rule stops the build with the line at fault. Files are
written only when their text changes.
"""

import re
import sys

from generated_files import (PLAIN_ARGUMENT_READS, TableError, array_kinds_last, make_binding_files, source_head,
                             table_lines)

# Argument kinds: C++ parameter type and how the callback reads it. The
# ones without a position (ctx, context, lists, args) read no argument;
# lists is the display-list host of the call's native context.
PLAIN_PARAMETERS = {"int": "int32_t", "uint": "uint32_t", "number": "double", "float": "float", "bool": "bool",
                    "string": "const std::string&", "string?": "const std::string&"}
ARGUMENTS = {
    **{kind: (PLAIN_PARAMETERS[kind], read) for kind, read in PLAIN_ARGUMENT_READS.items()},
    "value": ("JSValueRef", "const JSValueRef {v} = args[{i}];"),
    "bytes": ("const TypedArrayArg&", "const TypedArrayArg {v}(ctx, args[{i}]);"),
    "output": ("TypedArrayOutput&", "TypedArrayOutput {v}(ctx, args[{i}]);"),
    "object": ("const ObjectRef<CoreObject>&",
               "const ObjectRef<CoreObject> {v} = args.isObject({i}) ? "
               "ObjectRef<CoreObject>::adopt(args.toCoreObject({i})) : ObjectRef<CoreObject>();"),
}
UNPOSITIONED = {
    "ctx": ("JSContextRef", "ctx"),
    "context": ("NativeContext*", "nativeContextOf(ctx)"),
    "lists": ("DisplayListHost&", "displayListHostOf(*context)"),
    "args": ("const ScriptArgs&", "args"),
}
# Result kinds: C++ return type and the script value made of `result`.
RESULTS = {
    "none": ("void", None),
    "bool": ("bool", "JSValueMakeBoolean(ctx, result)"),
    "int": ("int32_t", "makeJSNumber(result)"),
    "float": ("float", "makeJSNumber(result)"),
    "number": ("double", "makeJSNumber(result)"),
    "string": ("std::string", "stdStringToJSValue(ctx, result)"),
    "string?": ("std::optional<std::string>", "result ? stdStringToJSValue(ctx, *result) : JSValueMakeNull(ctx)"),
    "value": ("JSValueRef", "result"),
}
NAME = r"[A-Za-z_][A-Za-z0-9_]*"
FUNCTION_LINE = re.compile(rf"^(\d+)\s+({NAME})\s+({NAME}(?:::{NAME})*|{NAME}(?:\.{NAME})+)\s+(\S+)((?:\s+\S+)*)$")
SECTION = re.compile(rf"^\[({NAME})?\]$")
DIRECTIVE = re.compile(rf"^(install|object|include)\s+(\S+)$")


def read_table(path):
    table = {"install": None, "object": None, "includes": [], "rows": [], "sections": []}
    section = None
    script_names, cpp_names = set(), {}
    for where, line in table_lines(path):
        position = len(table["rows"])
        directive = DIRECTIVE.match(line)
        if directive:
            word, value = directive.groups()
            if word == "include":
                table["includes"].append(value)
            elif table[word]:
                raise TableError(f"{where}: a second '{word}'")
            else:
                table[word] = value
            continue
        match = SECTION.match(line)
        if match:
            if section:
                section["end"] = position
            section = None
            if match.group(1):
                section = {"install": match.group(1), "first": position, "end": None}
                table["sections"].append(section)
            continue
        match = FUNCTION_LINE.match(line)
        if not match:
            raise TableError(f"{where}: cannot read '{line}'")
        index, script, cpp, result, kinds = match.groups()
        if int(index) != position:
            raise TableError(f"{where}: position {index} where {position} is next")
        if script in script_names:
            raise TableError(f"{where}: {script} twice")
        if result not in RESULTS:
            raise TableError(f"{where}: unknown result kind '{result}'")
        kinds = kinds.split()
        for kind in kinds:
            if kind not in ARGUMENTS and kind not in UNPOSITIONED:
                raise TableError(f"{where}: unknown argument kind '{kind}'")
        signature = (result, tuple(kinds))
        if cpp_names.get(cpp, signature) != signature:
            raise TableError(f"{where}: {cpp} named again with other kinds")
        script_names.add(script)
        cpp_names[cpp] = signature
        table["rows"].append({"position": position, "script": script, "cpp": cpp,
                              "result": result, "args": kinds})
    if section:
        section["end"] = len(table["rows"])
    if not table["install"]:
        raise TableError(f"{path}: no 'install' line")
    return table


def parameter_types(kinds):
    return [ARGUMENTS[k][0] if k in ARGUMENTS else UNPOSITIONED[k][0] for k in kinds]


def declaration_of(row):
    return f"{RESULTS[row['result']][0]} {row['cpp']}({', '.join(parameter_types(row['args']))});"


def is_context_member(row):
    """A name like viewMetrics.getWindowWidth: a member function of a field
    of the call's native context."""
    return "." in row["cpp"]


def needs_context(row):
    """A context member, or a function of the context's display-list host."""
    return is_context_member(row) or "lists" in row["args"]


def callback_name(row):
    return row["script"] + "Callback"


def callback_of(row):
    kinds = row["args"]
    reads_args = any(k in ARGUMENTS or k == "args" for k in kinds)
    uses_ctx = (reads_args or any(k != "args" for k in kinds) or row["result"] in ("none", "bool", "string", "string?")
                or needs_context(row))
    head = (f"JSValueRef {callback_name(row)}(JSContextRef{' ctx' if uses_ctx else ''}, JSObjectRef, JSObjectRef, "
            f"size_t{' argc' if reads_args else ''}, const JSValueRef{' argv' if reads_args else ''}[], JSValueRef*) {{")
    body = []
    if needs_context(row):
        # Without a context there is nothing to call it on.
        body += ["NativeContext* const context = nativeContextOf(ctx);",
                 "if (!context) return JSValueMakeUndefined(ctx);"]
    if reads_args:
        body.append("const ScriptArgs args(ctx, argc, argv);")
    names, positions, index = [], {}, 0
    for n, kind in enumerate(kinds):
        if kind in ARGUMENTS:
            positions[n] = index
            names.append(f"a{index}")
            index += 1
        else:
            names.append(UNPOSITIONED[kind][1])
    # Arrays are read after the other arguments (see ARRAY_KINDS).
    for n in array_kinds_last(kinds):
        if n in positions:
            body.append(ARGUMENTS[kinds[n]][1].format(v=names[n], i=positions[n]))
    callee = f"context->{row['cpp']}" if is_context_member(row) else row["cpp"]
    call = f"{callee}({', '.join(names)})"
    made = RESULTS[row["result"]][1]
    if made is None:
        body += [f"{call};", "return JSValueMakeUndefined(ctx);"]
    elif made == "result":
        body.append(f"return {call};")
    else:
        body += [f"const auto result = {call};", f"return {made};"]
    return [head] + [f"  {line}" for line in body] + ["}", ""]


def constant_of(installer):
    base = installer[len("install"):] if installer.startswith("install") else installer
    return f"k{base[0].upper()}{base[1:]}FirstIndex"


def header_of(table, table_name, tool):
    functions = table["rows"]
    out = [
        f"// Made at build time by {tool} from {table_name};",
        "// not to be edited. The table's own comments say what each function does.",
        "#pragma once",
        "",
        "#include <JavaScriptCore/JavaScript.h>",
        "",
        "#include <cstdint>",
        "#include <optional>",
        "#include <string>",
        "",
        "namespace vorel {",
        "",
        "class CoreObject;",
        "class NativeContext;",
        "struct DisplayListHost;",
        "class ScriptArgs;",
        "class TypedArrayArg;",
        "class TypedArrayOutput;",
        "struct ScriptInstallSite;",
        "template <class T>",
        "class ObjectRef;",
        "",
        "// The typed functions that do the work, in table order.",
    ]
    seen = set()
    for row in functions:
        # A class's function is declared by its class (an included header),
        # and so is a member of the context's fields.
        if row["cpp"] not in seen and "::" not in row["cpp"] and not is_context_member(row):
            seen.add(row["cpp"])
            out.append(declaration_of(row))
    out += ["", "// Puts the table's functions in place, in table order.",
            f"void {table['install']}(const ScriptInstallSite& site);"]
    for section in table["sections"]:
        out += [f"// Positions {section['first']} to {section['end'] - 1} alone.",
                f"void {section['install']}(const ScriptInstallSite& site);",
                f"constexpr int {constant_of(section['install'])} = {section['first']};"]
    out += ["", "}  // namespace vorel", ""]
    return "\n".join(out)


def source_of(table, table_name, header_include, tool):
    functions = table["rows"]
    includes = ["runtime/bindings/native_function_support.h", "runtime/core/core_object.h",
                "runtime/core/script_installers.h", "runtime/core/script_value.h"] + table["includes"]
    out = source_head(tool, table_name, header_include)
    out += [f'#include "{i}"' for i in sorted(set(includes))]
    out += ["", "namespace vorel {", "", "namespace {", ""]
    for row in functions:
        out += callback_of(row)
    out.append("const ContextValue::FunctionSpec kFunctions[] = {")
    out += [f"    {{\"{r['script']}\", {callback_name(r)}}},  // {r['position']}" for r in functions]
    out += ["};", "", "void define(const ContextValue& target, size_t first, size_t count) {",
            "  target.defineFunctions(kFunctions + first, count);", "}", "", "}  // namespace", ""]
    out.append(f"void {table['install']}(const ScriptInstallSite& site) {{")
    if table["object"]:
        out += ["  const ContextValue native(site.ctx, site.vorelNative);",
                "  const ContextValue target = native.newObject();",
                f"  define(target, 0, {len(functions)});",
                f"  native.setProperty(\"{table['object']}\", target.value());"]
    else:
        out.append(f"  define(ContextValue(site.ctx, site.vorelNative), 0, {len(functions)});")
    out += ["}", ""]
    for section in table["sections"]:
        first = section["first"]
        count = section["end"] - section["first"]
        out += [f"void {section['install']}(const ScriptInstallSite& site) {{",
                f"  define(ContextValue(site.ctx, site.vorelNative), {first}, {count});", "}", ""]
    out += ["}  // namespace vorel", ""]
    return "\n".join(out)


if __name__ == "__main__":
    sys.exit(make_binding_files(sys.argv, __file__, read_table, header_of, source_of))
