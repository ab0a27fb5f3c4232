#!/usr/bin/env python3
"""Build-time tool: makes the methods of one script class from its table
(runtime/bindings/*_methods.txt; webgl_methods.txt says the form).

  make_class_bindings.py <table.txt> <methods.h> <methods.cpp>

methods.h declares the method and value lists the class is made with and
the hand-written methods the table names (their file defines them and
includes it, so a definition that drifts from the table stops the build).
methods.cpp holds, for each method line, the engine callback: it finds the
native object of `this` (anything else: the call does nothing and returns
undefined), reads the script's arguments by the line's kinds, left to
right (arrays last: see ARRAY_KINDS; an argument of a checked kind that is
of another kind throws TypeError, and the call does nothing), calls the member and turns its result into a script value; for each
value line its getter and setter; and the lists in table order. A table that breaks a rule stops the build
with the line at fault. Files are written only when their text changes.
"""

import re
import sys

from generated_files import (PLAIN_ARGUMENT_READS, TableError, array_kinds_last, make_binding_files, source_head,
                             table_lines)

# Argument kinds: how the callback reads argument {i} into {v}, and what it
# passes to the member (some kinds pass more than one value).
ARGUMENTS = {
    **{kind: (read, "{v}") for kind, read in PLAIN_ARGUMENT_READS.items()},
    # NaN and the infinities kept, for members that ignore a call with them.
    # Undefined is NaN, as the script's Number() and the GL batch read it.
    "anyfloat": ("const float {v} = static_cast<float>(jsValueToScriptNumber(ctx, args[{i}]));", "{v}"),
    # A uniform location: the GL location its WebGLUniformLocation holds.
    "location": ("const int32_t {v} = uniformLocationNumber(ctx, args[{i}]);", "{v}"),
    # A byte offset: the number cut toward zero (NaN 0, out of range clamped).
    "offset": ("const int64_t {v} = byteOffsetOf(args.toNumber({i}));", "{v}"),
    "bytes": ("const TypedArrayArg {v}(ctx, args[{i}]);", "{v}.byteLength, {v}.data"),
    "pixels": ("TypedArrayOutput {v}(ctx, args[{i}]);", "{v}.data, {v}.byteLength, {v}.element"),
    # The native object of an object argument (a reference of the call's
    # own, handed back once the member has taken its own); none for anything else.
    "object": ("const ObjectRef<CoreObject> {v} = ObjectRef<CoreObject>::adopt(args.isObject({i}) ? "
               "args.toCoreObject({i}) : nullptr);", "{v}.get()"),
    "bytedata": ("const TypedArrayArg {v}(ctx, args[{i}]);", "static_cast<const uint8_t*>({v}.data), {v}.byteLength"),
    "byteoutput": ("TypedArrayOutput {v}(ctx, args[{i}]);", "static_cast<uint8_t*>({v}.data), {v}.byteLength"),
    "floats": ("const TypedArrayArg {v} = TypedArrayArg::fromFloat32List(ctx, args[{i}]);",
               "static_cast<const float*>({v}.data), uint32_t({v}.byteLength / 4)"),
    "ints": ("const TypedArrayArg {v} = TypedArrayArg::fromInt32List(ctx, args[{i}]);",
             "static_cast<const int32_t*>({v}.data), uint32_t({v}.byteLength / 4)"),
    # A text the script passes and the member does not take: it is still
    # read, so its toString runs as it always did.
    "unusedstring": ("(void)args.toString({i});", None),
}
# Result kinds: the script value made of the member's result {r}.
RESULTS = {
    "none": None,
    "bool": "JSValueMakeBoolean(ctx, {r})",
    "number": "makeJSNumber(double({r}))",
    "string": "stdStringToJSValue(ctx, {r})",
    "value": "scriptValueToJSValue(ctx, {r})",
    "object": "handOut(ctx, {r})",
    "string?": "optionalText(ctx, {r})",
    "strings": "makeStringArray(ctx, {r})",
}
# Value kinds: the script value made of the getter's result {r}, and what
# the setter passes of the script's `value`.
VALUES = {
    "number": ("makeJSNumber(double({r}))", "jsValueToFiniteNumber(ctx, value)"),
    "float": ("makeJSNumber(double({r}))", "static_cast<float>(jsValueToFiniteNumber(ctx, value))"),
    "int": ("makeJSNumber(double({r}))", "jsValueToInt(ctx, value)"),
    "bool": ("JSValueMakeBoolean(ctx, {r})", "jsValueToBool(ctx, value)"),
    "string": ("stdStringToJSValue(ctx, {r})", "jsValueToString(ctx, value)"),
    # Read only.
    "string?": ("optionalText(ctx, {r})", None),
}
ATTRIBUTES = {
    "none": "kJSPropertyAttributeNone",
    "readOnly": "kJSPropertyAttributeReadOnly",
    "dontEnum": "kJSPropertyAttributeDontEnum",
    "dontDelete": "kJSPropertyAttributeDontDelete",
}
NAME = r"[A-Za-z_][A-Za-z0-9_]*"
METHOD_LINE = re.compile(rf"^({NAME})\s+({NAME})((?:\s+\S+)*)$")
VALUE_LINE = re.compile(rf"^value\s+({NAME})\s+({NAME})\s+({NAME}|-)\s+(\S+)$")
HAND_VALUE_LINE = re.compile(rf"^value\s+({NAME})\s+hand$")
DIRECTIVES = {
    "class": re.compile(rf"^class\s+({NAME})\s+({NAME})$"),
    "list": re.compile(rf"^list\s+({NAME})$"),
    "values": re.compile(rf"^values\s+({NAME})$"),
    "hold": re.compile(r"^hold$"),
    "hand": re.compile(rf"^hand\s+({NAME})(\s+whole)?$"),
    "attributes": re.compile(r"^attributes((?:\s+\S+)+)$"),
    "include": re.compile(r"^include\s+(\S+)$"),
    "kind": re.compile(rf"^kind\s+({NAME})\s+({NAME})\s+({NAME}|-)(\s+checked)?$"),
    "unbound": re.compile(rf"^unbound\s+false((?:\s+{NAME})+)$"),
    "result": re.compile(rf"^result\s+({NAME})\s+({NAME})$"),
}
OFFSET_HELPER = [
    "int64_t byteOffsetOf(double d) {",
    "  if (!(d == d)) return 0;",
    "  if (d >= 9.2e18) return INT64_MAX;",
    "  if (d <= -9.2e18) return INT64_MIN;",
    "  return int64_t(std::trunc(d));",
    "}",
    "",
]
OPTIONAL_TEXT_HELPER = [
    "// The text, or null for none.",
    "JSValueRef optionalText(JSContextRef ctx, const std::optional<std::string>& text) {",
    "  return text ? stdStringToJSValue(ctx, *text) : JSValueMakeNull(ctx);",
    "}",
    "",
]
HAND_OUT_HELPER = [
    "// Hands a new native object (one reference, given up here) to the script.",
    "JSValueRef handOut(JSContextRef ctx, CoreObject* object) {",
    "  const JSValueRef value = coreObjectToJSValue(ctx, object);",
    "  if (object) object->release();",
    "  return value ? value : JSValueMakeNull(ctx);",
    "}",
    "",
]


def read_directive(table, word, match, where):
    if word == "include":
        table["includes"].append(match.group(1))
    elif word == "result":
        kind, function = match.groups()
        if kind in RESULTS or kind in table["results"]:
            raise TableError(f"{where}: the result kind '{kind}' twice")
        table["results"][kind] = f"{function}(ctx, {{r}})"
    elif word == "hand" and table["hand"] is None:
        table["hand"] = match.group(1)
        table["whole"] = bool(match.group(2))
    elif word == "unbound":
        table["unbound_false"].update(match.group(1).split())
    elif word == "kind":
        kind, cpp_class, class_function, checked = match.groups()
        if kind in ARGUMENTS or kind in table["kinds"]:
            raise TableError(f"{where}: the kind '{kind}' twice")
        if checked and class_function == "-":
            raise TableError(f"{where}: a checked kind needs its class function")
        table["kinds"][kind] = (cpp_class, class_function)
        if checked:
            table["checked"].add(kind)
    elif table[word] is not None:
        raise TableError(f"{where}: a second '{word}'")
    elif word == "class":
        table["class"] = match.groups()
    elif word == "hold":
        table["hold"] = True
    elif word == "attributes":
        words = match.group(1).split()
        for attribute in words:
            if attribute not in ATTRIBUTES:
                raise TableError(f"{where}: unknown attribute '{attribute}'")
        table["attributes"] = words
    else:
        table[word] = match.group(1)


def read_table(path):
    table = {"class": None, "list": None, "values": None, "hold": None, "hand": None, "attributes": None,
             "includes": [], "kinds": {}, "rows": [], "value_rows": [], "unbound_false": set(), "results": {}, "whole": False,
             "checked": set()}
    names = set()
    for where, line in table_lines(path):
        word = line.split(None, 1)[0]
        if word == "value" and HAND_VALUE_LINE.match(line):
            script = HAND_VALUE_LINE.match(line).group(1)
            if script in names:
                raise TableError(f"{where}: {script} twice")
            if not table["values"] or not table["hand"]:
                raise TableError(f"{where}: a hand-written value before the 'values' or the 'hand' line")
            names.add(script)
            table["value_rows"].append({"script": script, "hand": True})
            continue
        if word == "value":
            match = VALUE_LINE.match(line)
            if not match:
                raise TableError(f"{where}: cannot read '{line}' (a value line is value <script name> <getter> "
                                 "<setter or -> <kind>)")
            script, getter, setter, kind = match.groups()
            if script in names:
                raise TableError(f"{where}: {script} twice")
            if kind not in VALUES and kind not in table["results"]:
                raise TableError(f"{where}: unknown value kind '{kind}'")
            if setter != "-" and (kind not in VALUES or VALUES[kind][1] is None):
                raise TableError(f"{where}: a value of kind '{kind}' is read only")
            if not table["values"]:
                raise TableError(f"{where}: a value before the 'values' line")
            names.add(script)
            table["value_rows"].append({"script": script, "hand": False, "getter": getter,
                                        "setter": None if setter == "-" else setter, "kind": kind})
            continue
        if word in DIRECTIVES:
            match = DIRECTIVES[word].match(line)
            if not match:
                raise TableError(f"{where}: cannot read '{line}'")
            read_directive(table, word, match, where)
            continue
        match = METHOD_LINE.match(line)
        if not match:
            raise TableError(f"{where}: cannot read '{line}' (a method line is <script name> <C++ member> ...)")
        script, member, rest = match.groups()
        rest = rest.split()
        if script in names:
            raise TableError(f"{where}: {script} twice")
        names.add(script)
        if member == "hand":
            if rest:
                raise TableError(f"{where}: a hand-written method takes no kinds")
            if not table["hand"]:
                raise TableError(f"{where}: a hand-written method before the 'hand' line")
            table["rows"].append({"script": script, "hand": True})
            continue
        if not rest:
            raise TableError(f"{where}: no result kind")
        result, kinds = rest[0], rest[1:]
        if result not in RESULTS and result not in table["results"]:
            raise TableError(f"{where}: unknown result kind '{result}'")
        for kind in kinds:
            if kind.endswith("!") and kind[:-1] in table["checked"]:
                continue
            if kind not in ARGUMENTS and kind not in table["kinds"]:
                raise TableError(f"{where}: unknown argument kind '{kind}'")
        table["rows"].append({"script": script, "hand": False, "member": member, "result": result,
                              "args": kinds})
    if table["values"] and not table["value_rows"]:
        raise TableError(f"{path}: a 'values' line and no values")
    for word in ("class", "list", "attributes"):
        if table[word] is None:
            raise TableError(f"{path}: no '{word}' line")
    if not table["rows"]:
        raise TableError(f"{path}: no methods")
    unknown = table["unbound_false"] - {row["script"] for row in table["rows"]}
    if unknown:
        raise TableError(f"{path}: 'unbound false' names no method {', '.join(sorted(unknown))}")
    return table


def checks(table, kinds):
    """Whether a method with these argument kinds may throw (a checked kind)."""
    return any(kind.rstrip("!") in table["checked"] for kind in kinds)


def read_argument(table, kind, name, index, script):
    """The lines reading argument `index` of method `script` into `name`,
    and what is passed."""
    if kind in ARGUMENTS:
        read, passed = ARGUMENTS[kind]
        return [read.format(v=name, i=index)], None if passed is None else passed.format(v=name)
    required = kind.endswith("!")
    cpp_class, class_function = table["kinds"][kind.rstrip("!")]
    if class_function == "-":
        value = f"dynamic_cast<{cpp_class}*>(boundObjectOf(ctx, args[{index}], nullptr))"
    else:
        value = f"boundObjectAs<{cpp_class}>(ctx, args[{index}], {class_function}())"
    lines = [f"{cpp_class}* const {name} = {value};"]
    if kind.rstrip("!") in table["checked"]:
        # As the browser converts the argument: anything but an object of
        # the class (or, where the method takes none, null and undefined)
        # throws, and the method does nothing.
        wrong = f"!{name}" if required else f"!{name} && !args.isNullOrUndefined({index})"
        lines.append(f"if ({wrong}) return throwArgumentTypeError(ctx, exception, \"{script}\", "
                     f"\"{table['class'][0]}\", {index + 1}, \"{cpp_class}\");")
    return lines, name


def target_of(table, unbound):
    """The lines that find the native object of `this` (returning `unbound`
    without one)."""
    cpp_class, class_function = table["class"]
    return [f"{cpp_class}* const target = boundObjectAs<{cpp_class}>(ctx, self, {class_function}());",
            f"if (!target) return {unbound};"]


def hold_of(table):
    """With 'hold', the line that keeps the object while a method or setter
    runs: the events it sends may let a script drop the wrapper's hold."""
    return [f"const ObjectRef<{table['class'][0]}> hold(target);"] if table["hold"] else []


def callback_of(table, row):
    reads_args = row["hand"] or bool(row["args"])
    whole = row["hand"] and table["whole"]
    throws = whole or (not row["hand"] and checks(table, row["args"]))
    head = (f"JSValueRef {row['script']}Callback(JSContextRef ctx, JSObjectRef, JSObjectRef self, "
            f"size_t{' argc' if reads_args else ''}, const JSValueRef{' argv' if reads_args else ''}[], "
            f"JSValueRef*{' exception' if throws else ''}) {{")
    unbound = "JSValueMakeBoolean(ctx, false)" if row["script"] in table["unbound_false"] else "JSValueMakeUndefined(ctx)"
    body = target_of(table, unbound) + hold_of(table)
    if reads_args:
        body.append("const ScriptArgs args(ctx, argc, argv);")
    if row["hand"]:
        passed = "self, args, exception" if whole else "args"
        body.append(f"return {table['hand']}::{row['script']}(ctx, *target, {passed});")
    else:
        passed = [None] * len(row["args"])
        for index in array_kinds_last(row["args"]):
            reads, value = read_argument(table, row["args"][index], f"a{index}", index, row["script"])
            body += reads
            passed[index] = value
        call = f"target->{row['member']}({', '.join(p for p in passed if p is not None)})"
        made = {**RESULTS, **table["results"]}[row["result"]]
        if made is None:
            body += [f"{call};", "return JSValueMakeUndefined(ctx);"]
        else:
            body.append(f"return {made.format(r=call)};")
    return [head] + [f"  {line}" for line in body] + ["}", ""]


def hand_value_callbacks_of(table, row):
    script = row["script"]
    out = [f"JSValueRef {script}Getter(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {{"]
    out += [f"  {line}" for line in target_of(table, "JSValueMakeUndefined(ctx)")]
    out += [f"  return {table['hand']}::{script}(ctx, *target);", "}", ""]
    out.append(f"bool {script}Setter(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {{")
    body = target_of(table, "false") + hold_of(table)
    body.append(f"return {table['hand']}::{setter_name(script)}(ctx, *target, self, value);")
    out += [f"  {line}" for line in body] + ["}", ""]
    return out


def setter_name(script):
    return "set" + script[0].upper() + script[1:]


def value_callbacks_of(table, row):
    if row["hand"]:
        return hand_value_callbacks_of(table, row)
    made, read = VALUES[row["kind"]] if row["kind"] in VALUES else (table["results"][row["kind"]], None)
    out = [f"JSValueRef {row['script']}Getter(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {{"]
    out += [f"  {line}" for line in target_of(table, "JSValueMakeUndefined(ctx)")]
    out += [f"  return {made.format(r='target->' + row['getter'] + '()')};", "}", ""]
    if row["setter"]:
        out.append(f"bool {row['script']}Setter(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, "
                   "JSValueRef*) {")
        body = target_of(table, "false") + hold_of(table) + [f"target->{row['setter']}({read});", "return true;"]
        out += [f"  {line}" for line in body] + ["}", ""]
    return out


def attributes_of(table):
    return " | ".join(ATTRIBUTES[a] for a in table["attributes"])


def header_of(table, table_name, tool):
    cpp_class = table["class"][0]
    out = [
        f"// Made at build time by {tool} from {table_name};",
        "// not to be edited. The table's own comments say what each method does.",
        "#pragma once",
        "",
        "#include <JavaScriptCore/JavaScript.h>",
        "",
        "namespace vorel {",
        "",
        f"class {cpp_class};",
        "class ScriptArgs;",
        "",
        "// The methods in table order, ended by an entry without a name.",
        f"extern const JSStaticFunction {table['list']}[{len(table['rows']) + 1}];",
    ]
    if table["value_rows"]:
        out += ["// The values in table order, ended by an entry without a name.",
                f"extern const JSStaticValue {table['values']}[{len(table['value_rows']) + 1}];"]
    hand = [row for row in table["rows"] if row["hand"]]
    hand_values = [row for row in table["value_rows"] if row["hand"]]
    if hand or hand_values:
        arguments = ("JSObjectRef self, const ScriptArgs& args, JSValueRef* exception" if table["whole"]
                     else "const ScriptArgs& args")
        out += ["", "// The methods written by hand, called with the native object of `this`."]
        if hand_values:
            out.append("// A value written by hand has a getter and a setter (set<Name>).")
        out.append(f"namespace {table['hand']} {{")
        out += [f"JSValueRef {row['script']}(JSContextRef ctx, {cpp_class}& target, {arguments});" for row in hand]
        for row in hand_values:
            out += [f"JSValueRef {row['script']}(JSContextRef ctx, {cpp_class}& target);",
                    f"bool {setter_name(row['script'])}(JSContextRef ctx, {cpp_class}& target, JSObjectRef self, "
                    "JSValueRef value);"]
        out.append(f"}}  // namespace {table['hand']}")
    out += ["", "}  // namespace vorel", ""]
    return "\n".join(out)


def source_of(table, table_name, header_include, tool):
    rows = table["rows"]
    kinds = {kind for row in rows if not row["hand"] for kind in row["args"]}
    results = {row["result"] for row in rows if not row["hand"]}
    results |= {row["kind"] for row in table["value_rows"] if not row["hand"]}
    includes = ["runtime/core/core_object.h", "runtime/core/script_value.h"] + table["includes"]
    if any(not row["hand"] and checks(table, row["args"]) for row in rows):
        includes.append("runtime/bindings/argument_type_error.h")
    system = ["cstdint", "string"] + (["climits", "cmath"] if "offset" in kinds else [])
    system += ["optional"] if "string?" in results else []
    out = source_head(tool, table_name, header_include)
    out += [f"#include <{s}>" for s in sorted(system)] + [""]
    out += [f'#include "{i}"' for i in sorted(set(includes))]
    out += ["", "namespace vorel {", "", "namespace {", ""]
    if "offset" in kinds:
        out += OFFSET_HELPER
    if "object" in results:
        out += HAND_OUT_HELPER
    if "string?" in results:
        out += OPTIONAL_TEXT_HELPER
    for row in table["value_rows"]:
        out += value_callbacks_of(table, row)
    for row in rows:
        out += callback_of(table, row)
    out += ["}  // namespace", ""]
    attributes = attributes_of(table)
    if table["value_rows"]:
        out.append(f"const JSStaticValue {table['values']}[{len(table['value_rows']) + 1}] = {{")
        for row in table["value_rows"]:
            setter = f"{row['script']}Setter" if row["hand"] or row["setter"] else "nullptr"
            out.append(f"    {{\"{row['script']}\", {row['script']}Getter, {setter}, {attributes}}},")
        out += ["    {nullptr, nullptr, nullptr, 0},", "};", ""]
    out.append(f"const JSStaticFunction {table['list']}[{len(rows) + 1}] = {{")
    out += [f"    {{\"{row['script']}\", {row['script']}Callback, {attributes}}}," for row in rows]
    out += ["    {nullptr, nullptr, 0},", "};", "", "}  // namespace vorel", ""]
    return "\n".join(out)


if __name__ == "__main__":
    sys.exit(make_binding_files(sys.argv, __file__, read_table, header_of, source_of))
