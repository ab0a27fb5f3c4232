#!/usr/bin/python3
"""How many random one-token changes of the runtime does the corpus notice?
(not run by CI: it rebuilds the player for every change.)

In a copy of this tree (the one tests/compat/seed_faults.py keeps), random
changes of one line are made, one at a time, in the built-in scripts and in
the native code behind the page interfaces: a comparison or arithmetic
operator swapped, a whole-number constant off by one, a boolean flipped,
`&&` and `||` swapped, two arguments of a call swapped, a statement or call
removed, a branch taken always or never. For each, the player is rebuilt
(release); a change that does not compile is counted apart; the others run
the corpus topics of the file changed (the whole corpus for a file of no
topic) and are killed when a page differs from Chromium's answers (a page
that hangs or crashes differs). A change no page noticed then runs the
native test suites of its area (NATIVE_TESTS), built in the copy's test
tree: a suite that fails kills it. Else it survives.

    tests/compat/mutate.py --count 200               # 200 mutants, seed 1
    tests/compat/mutate.py --count 50 --seed 7 --files 'runtime/scripts/webgame/*'
    tests/compat/mutate.py --list --count 20         # show the changes only
    tests/compat/mutate.py --report                  # the score of the results so far
    tests/compat/mutate.py --count 300 --shard 1/2 --copy /tmp/m1 &   # two copies side by side
    tests/compat/mutate.py --count 300 --shard 2/2 --copy /tmp/m2
    tests/compat/mutate.py --rerun old.jsonl --checks native --results again.jsonl  # survivors again

Results go, a line each, to --results (default
$TMPDIR/vorel-mutants.jsonl); a mutant already there is not run again, so a
run cut short goes on where it stopped. Survivors read and found to be
changes no game could notice are listed in tests/compat/mutants_unseen.txt
(`file: original line => changed line  # why`); the score over noticeable
mutants is killed / (killed + survivors not listed there).
"""
import argparse
import fnmatch
import hashlib
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import seed_faults  # noqa: E402  (the copy, its build and the corpus runs)

UNSEEN = os.path.join(HERE, "mutants_unseen.txt")

# The files changed, and the corpus topics that cover each (first match
# wins; a file of no topic runs the whole corpus).
FILES = [
    ("runtime/scripts/webgame/xhr.js", ["net"]),
    ("runtime/scripts/shared/download.js", ["net"]),
    ("runtime/scripts/webgame/websocket.js", ["net"]),
    ("runtime/scripts/shared/native_socket.js", ["net"]),
    ("runtime/scripts/webgame/storage.js", ["storage"]),
    ("runtime/scripts/webgame/indexeddb.js", ["storage"]),
    ("runtime/scripts/shared/timers.js", ["events"]),
    ("runtime/scripts/shared/animation_frame.js", ["events"]),
    ("runtime/scripts/shared/promise.js", ["events"]),
    ("runtime/scripts/shared/event_target.js", ["events", "dom"]),
    ("runtime/scripts/shared/events.js", ["events", "dom"]),
    ("runtime/scripts/shared/touch_points.js", ["events"]),
    ("runtime/scripts/webgame/touch.js", ["events"]),
    ("runtime/scripts/webgame/document.js", ["dom"]),
    ("runtime/scripts/webgame/dom_classes.js", ["dom"]),
    ("runtime/scripts/webgame/script_element.js", ["dom"]),
    ("runtime/scripts/webgame/window.js", ["dom", "events"]),
    ("runtime/scripts/webgame/location.js", ["dom", "net"]),
    ("runtime/scripts/webgame/style.js", ["dom"]),
    ("runtime/scripts/webgame/canvas.js", ["dom", "draw2d"]),
    ("runtime/scripts/shared/image.js", ["net", "draw2d"]),
    ("runtime/scripts/shared/blob.js", ["net"]),
    ("runtime/scripts/shared/canvas_context.js", ["draw2d", "wpt2d"]),
    ("runtime/scripts/shared/context_2d.js", ["draw2d", "wpt2d", "text"]),
    ("runtime/scripts/shared/color.js", ["draw2d", "wpt2d"]),
    ("runtime/scripts/shared/css_font.js", ["text"]),
    ("runtime/scripts/shared/webgl_context.js", ["webgl"]),
    ("runtime/scripts/shared/gl_batch_writer.js", ["webgl", "draw2d"]),
    ("runtime/scripts/webgame/audio.js", ["media"]),
    ("runtime/scripts/webgame/video.js", ["media"]),
    ("runtime/scripts/minigame/*.js", ["minigame"]),
    ("runtime/net/*.cpp", ["net"]),
    ("runtime/storage/*.cpp", ["storage"]),
    ("runtime/websocket/websocket*.cpp", ["net"]),
    ("runtime/core/timers.cpp", ["events"]),
    ("runtime/core/touch_system.cpp", ["events"]),
    ("runtime/dom/*.cpp", ["dom"]),
    ("runtime/files/*.cpp", ["minigame"]),
    ("runtime/media/*.cpp", ["media"]),
    ("runtime/render/canvas2d/*.cpp", ["draw2d", "wpt2d", "text"]),
    ("runtime/render/vector/*.cpp", ["draw2d", "wpt2d"]),
    ("runtime/render/text/*.cpp", ["text"]),
    ("runtime/render/webgl/*.cpp", ["webgl"]),
    ("runtime/render/image/*.cpp", ["draw2d", "webgl", "net"]),
    ("runtime/bindings/*storage*.cpp", ["storage"]),
    ("runtime/bindings/*indexeddb*.cpp", ["storage"]),
    ("runtime/bindings/*request*.cpp", ["net"]),
    ("runtime/bindings/*websocket*.cpp", ["net"]),
    ("runtime/bindings/*dom*.cpp", ["dom"]),
    ("runtime/bindings/*canvas_2d*.cpp", ["draw2d", "wpt2d", "text"]),
    ("runtime/bindings/*webgl*.cpp", ["webgl"]),
    ("runtime/bindings/*audio*.cpp", ["media"]),
    ("runtime/bindings/fs*.cpp", ["minigame"]),
]

# The native test programs of each area, the second check of a mutant the
# corpus let through (first match wins): the program (built in the copy's
# test tree) and the test files whose suites run, so a mutant costs only its
# area's suites. Script tests (tests/scripts/*.js) run in test_bindings'
# WebGameScripts suite and read the scripts from the tree, so a script
# mutant needs no rebuild there.
NATIVE_TESTS = [
    ("runtime/scripts/*", "test_bindings", ["tests/runtime/bindings/webgame_*_test.cpp",
                                             "tests/runtime/bindings/builtin_bundle_launch_test.cpp"]),
    ("runtime/net/*", "test_io", ["tests/runtime/net/*_test.cpp"]),
    ("runtime/storage/*", "test_io", ["tests/runtime/storage/*_test.cpp"]),
    ("runtime/websocket/*", "test_io", ["tests/runtime/websocket/*_test.cpp"]),
    ("runtime/dom/*", "test_io", ["tests/runtime/dom/*_test.cpp"]),
    ("runtime/files/*", "test_io", ["tests/runtime/files/*_test.cpp"]),
    ("runtime/media/*", "test_io", ["tests/runtime/media/*_test.cpp"]),
    ("runtime/core/*", "test_core", ["tests/runtime/core/*_test.cpp"]),
    ("runtime/render/canvas2d/*", "test_render", ["tests/runtime/render/canvas2d/*_test.cpp"]),
    ("runtime/render/vector/*", "test_render", ["tests/runtime/render/vector/*_test.cpp",
                                                 "tests/runtime/render/canvas2d/*_test.cpp"]),
    ("runtime/render/text/*", "test_render", ["tests/runtime/render/text/*_test.cpp"]),
    ("runtime/render/image/*", "test_render", ["tests/runtime/render/image/*_test.cpp"]),
    # WebGL textures register with the image cache: its tests read them.
    ("runtime/render/webgl/*", "test_render", ["tests/runtime/render/webgl/*_test.cpp",
                                                "tests/runtime/render/image/image_cache_test.cpp"]),
    ("runtime/bindings/*", "test_bindings", ["tests/runtime/bindings/*_test.cpp"]),
]
NATIVE_TIME_LIMIT = 900  # seconds for one mutant's native suites, all together
CHECK_NAMES = {"corpus": "the corpus", "native": "native tests"}

# One-token changes: (name, pattern, replacement). The pattern is searched
# in the line's code (strings and comments blanked); each place it matches
# is one candidate change.
TOKEN_CHANGES = [
    ("=== to !==", r"===", "!=="),
    ("!== to ===", r"!==", "==="),
    ("== to !=", r"(?<![=!<>])==(?!=)", "!="),
    ("!= to ==", r"!=(?!=)", "=="),
    ("<= to <", r"<=", "<"),
    (">= to >", r">=", ">"),
    ("< to <=", r"(?<![<\w])\s<\s(?![<=])", " <= "),
    ("> to >=", r"(?<![->\w])\s>\s(?![>=])", " >= "),
    ("&& to ||", r"&&", "||"),
    ("|| to &&", r"\|\|", "&&"),
    ("+ to -", r"(?<![+\w(=,])\s\+\s(?![+=])", " - "),
    ("- to +", r"(?<![-\w(=,])\s-\s(?![-=>])", " + "),
    ("* to /", r"(?<=\w)\s\*\s(?=[\w(])", " / "),
    ("true to false", r"\btrue\b", "false"),
    ("false to true", r"\bfalse\b", "true"),
]


def code_of(line):
    """The line with string contents and a trailing // comment blanked, so
    changes never land inside them (positions stay those of the line)."""
    out, quote, i = list(line), None, 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out[i] = " "
                if i + 1 < len(line):
                    out[i + 1] = " "
                i += 2
                continue
            if c == quote:
                quote = None
            else:
                out[i] = " "
        elif c in "\"'`":
            quote = c
        elif line.startswith("//", i):
            return "".join(out[:i]) + " " * (len(line) - i)
        i += 1
    return "".join(out)


def skipped(line):
    s = line.strip()
    return (not s or s.startswith(("//", "/*", "*", "#", "import ", "using ", "namespace ", "template", "static_assert"))
            or "LOG" in s or "console." in s or "log(" in s)


def balanced_paren_end(code, start):
    depth = 0
    for i in range(start, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def candidates(line):
    """Every change of this line: (name, new line)."""
    if skipped(line):
        return []
    code = code_of(line)
    found = []
    for name, pattern, replacement in TOKEN_CHANGES:
        for m in re.finditer(pattern, code):
            found.append((name, line[:m.start()] + replacement + line[m.end():]))
    # Whole-number constants off by one (not parts of names or decimals).
    for m in re.finditer(r"(?<![\w.])(\d+)(?![\w.])", code):
        value = int(m.group(1)) if not m.group(1).startswith("0") or m.group(1) == "0" else None
        if value is None or value > 1_000_000:
            continue
        for delta in (1, -1):
            if value + delta >= 0:
                found.append((f"{value} to {value + delta}", line[:m.start()] + str(value + delta) + line[m.end():]))
    # A branch taken always, or its condition negated.
    m = re.search(r"\b(if|while)\s*\(", code)
    if m:
        open_at = m.end() - 1
        close_at = balanced_paren_end(code, open_at)
        if close_at > open_at + 1:
            condition = line[open_at + 1:close_at]
            if m.group(1) == "if":
                found.append(("branch always", line[:open_at + 1] + "true" + line[close_at:]))
            found.append(("condition negated", line[:open_at + 1] + "!(" + condition + ")" + line[close_at:]))
    # Two simple arguments of a call swapped.
    for m in re.finditer(r"(\w+)\(\s*([\w.$]+)\s*,\s*([\w.$]+)\s*\)", code):
        if m.group(1) in ("if", "while", "for", "switch") or m.group(2) == m.group(3):
            continue
        a, b = m.start(2), m.start(3)
        found.append(("arguments swapped",
                      line[:a] + m.group(3) + line[m.end(2):b] + m.group(2) + line[m.end(3):]))
    # A statement removed: a call or an assignment standing alone.
    s = code.strip()
    if s.endswith(";") and not re.match(r"(return|var|let|const|auto|break|continue|throw|case|default)\b", s) \
            and re.match(r"[\w.$\[\]>()*-]+\s*(\(|=[^=]|\+=|-=|\+\+|--)", s) \
            and s.count("(") == s.count(")") and s.count("{") == s.count("}"):
        indent = line[:len(line) - len(line.lstrip())]
        found.append(("statement removed", indent + ";"))
    return found


def source_files(patterns):
    files = []
    for name in seed_faults.tree_files():
        if not name.endswith((".js", ".cpp")):
            continue
        for pattern, topics in FILES:
            if fnmatch.fnmatch(name, pattern):
                if not patterns or any(fnmatch.fnmatch(name, p) for p in patterns):
                    files.append((name, topics))
                break
    return sorted(files)


def topics_of(name):
    for pattern, topics in FILES:
        if fnmatch.fnmatch(name, pattern):
            return topics
    return []


def threaded_test_files():
    """The test files that tests/threaded_tests.txt sends to test_threads
    rather than to their folder's program."""
    with open(os.path.join(ROOT, "tests", "threaded_tests.txt"), encoding="utf-8") as f:
        return {"tests/" + line.strip() for line in f if line.strip() and not line.startswith("#")}


def native_check_of(name):
    """(test programs, CTest regex of their suites) that check the file
    `name`, or None when no test program covers it."""
    for pattern, program, test_patterns in NATIVE_TESTS:
        if not fnmatch.fnmatch(name, pattern):
            continue
        threaded = threaded_test_files()
        suites = {}  # program -> its suites
        for test_file in seed_faults.tree_files():
            if not any(fnmatch.fnmatch(test_file, t) for t in test_patterns):
                continue
            with open(os.path.join(ROOT, test_file), encoding="utf-8") as f:
                text = f.read()
            found = suites.setdefault("test_threads" if test_file in threaded else program, set())
            found.update(re.findall(r"^\s*(?:TEST|TEST_F)\(\s*(\w+)\s*,", text, re.M))
            found.update(f"{prefix}/{suite}" for prefix, suite
                         in re.findall(r"INSTANTIATE_TEST_SUITE_P\(\s*(\w+)\s*,\s*(\w+)", text))
        suites = {p: found for p, found in suites.items() if found}
        if not suites:
            return None
        alternatives = [f"{p}\\.({'|'.join(sorted(found))})" for p, found in sorted(suites.items())]
        return tuple(sorted(suites)), f"^({'|'.join(alternatives)})$"
    return None


def build_tests(copy, programs, log):
    """Builds the test programs in the copy's test tree (in batches, as the
    developers' trees are, so the compiler cache they fill serves it)."""
    env = dict(os.environ, VOREL_UNITY="1")
    env.setdefault("VOREL_JOBS", "3")
    with open(log, "ab") as out:
        result = subprocess.run([os.path.join(copy, "scripts", "build.sh"), "test"] + sorted(programs), cwd=copy,
                                env=env, stdout=out, stderr=subprocess.STDOUT)
    return result.returncode == 0


def run_native(copy, regex, jobs, log):
    """Runs the copy's tests that `regex` names; returns the ones that failed
    (a suite past its time-out fails), or None when the whole check ran past
    NATIVE_TIME_LIMIT."""
    tree = os.path.join(copy, "build", "test")
    failed_list = os.path.join(tree, "Testing", "Temporary", "LastTestsFailed.log")
    if os.path.exists(failed_list):
        os.remove(failed_list)
    with open(log, "ab") as out:
        proc = subprocess.Popen(["ctest", "-R", regex, "-j", str(jobs), "--timeout", "600", "--output-on-failure"],
                                cwd=tree, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            proc.wait(timeout=NATIVE_TIME_LIMIT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, 15)
            proc.wait()
            return None
    if not os.path.exists(failed_list):
        return []
    with open(failed_list, encoding="utf-8") as f:
        return [line.strip().split(":", 1)[1] for line in f if ":" in line]


def mutant_id(file, line_number, changed):
    return hashlib.sha1(f"{file}:{line_number}:{changed}".encode()).hexdigest()[:12]


def choose_mutants(count, seed, patterns):
    """`count` changes: a file at random (each file weighted by its changeable
    lines), a line of it, one of that line's changes."""
    rng = random.Random(seed)
    pool = []
    for name, _ in source_files(patterns):
        with open(os.path.join(ROOT, name), encoding="utf-8") as f:
            lines = f.read().split("\n")
        in_block_comment = False
        for number, line in enumerate(lines, 1):
            s = line.strip()
            if in_block_comment:
                in_block_comment = "*/" not in s
                continue
            if s.startswith("/*") and "*/" not in s:
                in_block_comment = True
                continue
            changes = candidates(line)
            if changes:
                pool.append((name, number, line, changes))
    rng.shuffle(pool)
    mutants = []
    for name, number, line, changes in pool[:count]:
        kind, changed = rng.choice(changes)
        mutants.append({"id": mutant_id(name, number, changed), "file": name, "line": number, "kind": kind,
                        "original": line, "changed": changed, "topics": topics_of(name)})
    return mutants


def read_results(path):
    results = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    item = json.loads(line)
                    results[item["id"]] = item
    return results


def read_unseen():
    """The survivors marked as changes no game could notice: (file, line
    number or None, original line, changed line) -> why. A line number
    marks only the change there (for a line whose text recurs in the file
    with another meaning); should the file change so that the line moves,
    the survivor comes back to be read again."""
    unseen = {}
    if os.path.exists(UNSEEN):
        with open(UNSEEN, encoding="utf-8") as f:
            for line in f:
                if not line.strip() or line.startswith("#"):
                    continue
                m = re.match(r"([^\s:]+)(?::(\d+))?: (.*) => (.*?)\s+# (.*)$", line.rstrip("\n"))
                if m:
                    number = int(m.group(2)) if m.group(2) else None
                    unseen[(m.group(1), number, m.group(3).strip(), m.group(4).strip())] = m.group(5)
    return unseen


def is_unseen(item, unseen):
    text = (item["original"].strip(), item["changed"].strip())
    return (item["file"], None) + text in unseen or (item["file"], item["line"]) + text in unseen


def report(results):
    unseen = read_unseen()
    counts = {"killed": 0, "survived": 0, "not compiling": 0}
    survivors, unseen_survivors = [], 0
    for item in results.values():
        counts[item["verdict"]] = counts.get(item["verdict"], 0) + 1
        if item["verdict"] == "survived":
            if is_unseen(item, unseen):
                unseen_survivors += 1
            else:
                survivors.append(item)
    for item in sorted(survivors, key=lambda i: (i["file"], i["line"])):
        print(f"survived {item['file']}:{item['line']} ({item['kind']}): {item['original'].strip()} => "
              f"{item['changed'].strip()}")
    noticeable = counts["killed"] + len(survivors)
    by_check = {}
    for item in results.values():
        if item["verdict"] == "killed":
            check = item.get("killed_by") or "corpus"  # the first runs had the corpus alone
            by_check[check] = by_check.get(check, 0) + 1
    print(f"{len(results)} mutants: {counts['killed']} killed "
          f"({', '.join(f'{n} by {CHECK_NAMES.get(c, c)}' for c, n in sorted(by_check.items()))}), {counts['survived']} survived "
          f"({unseen_survivors} of them marked unnoticeable), {counts['not compiling']} not compiling")
    if noticeable:
        print(f"score over noticeable mutants: {counts['killed']} of {noticeable} "
              f"({100.0 * counts['killed'] / noticeable:.0f}%)")


def survivors_of(path):
    """The mutants that survived in an earlier results file, as mutants to
    run again (the marked unnoticeable ones left out)."""
    unseen = read_unseen()
    keys = ("id", "file", "line", "kind", "original", "changed", "topics")
    return [{k: item[k] for k in keys} for item in read_results(path).values()
            if item["verdict"] == "survived" and not is_unseen(item, unseen)]


def place(lines, m):
    """The index of the mutant's line in the file as it is now: its number,
    or, when lines moved since it was chosen, the one line equal to it."""
    if m["line"] - 1 < len(lines) and lines[m["line"] - 1] == m["original"]:
        return m["line"] - 1
    same = [i for i, line in enumerate(lines) if line == m["original"]]
    return same[0] if len(same) == 1 else None


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--count", type=int, default=100, help="how many mutants (default 100)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--files", action="append", default=[], help="only files matching this pattern (repeatable)")
    p.add_argument("--copy", default=os.path.join(tempfile.gettempdir(), "vorel-seeded-faults"))
    p.add_argument("--results", default=os.path.join(tempfile.gettempdir(), "vorel-mutants.jsonl"))
    p.add_argument("--jobs", "-j", type=int, default=3, help="corpus runs and test suites side by side (default 3)")
    p.add_argument("--shard", default="1/1", help="K/N: run only every N-th mutant, from the K-th (several copies "
                   "side by side, each with its own --copy, one --results)")
    p.add_argument("--checks", default="corpus,native",
                   help="the checks, in turn, until one kills: corpus, native or both (default corpus,native)")
    p.add_argument("--rerun", metavar="RESULTS",
                   help="run the survivors of this earlier results file again instead of choosing mutants")
    p.add_argument("--mutants", metavar="LIST",
                   help="run the mutants of this file (a JSON line each, as --list --json writes) instead of "
                        "choosing them: a sample chosen from an earlier tree, its lines found again in this one")
    p.add_argument("--list", action="store_true", help="list the mutants and stop")
    p.add_argument("--json", action="store_true", help="with --list: a JSON line per mutant")
    p.add_argument("--report", action="store_true", help="report the results so far and stop")
    args = p.parse_args()
    if args.report:
        report(read_results(args.results))
        return 0
    checks = args.checks.split(",")
    if not checks or any(c not in ("corpus", "native") for c in checks):
        p.error("--checks is corpus, native or corpus,native")
    if args.rerun:
        mutants = survivors_of(args.rerun)
    elif args.mutants:
        mutants = list(read_results(args.mutants).values())
    else:
        mutants = choose_mutants(args.count, args.seed, args.files)
    shard, shards = (int(x) for x in args.shard.split("/"))
    if not 1 <= shard <= shards:
        p.error("--shard is K/N with 1 <= K <= N")
    mutants = mutants[shard - 1::shards]
    if args.list:
        for m in mutants:
            if args.json:
                print(json.dumps(m, ensure_ascii=False))
                continue
            print(f"{m['id']} {m['file']}:{m['line']} ({m['kind']}): {m['original'].strip()} => "
                  f"{m['changed'].strip()}")
        return 0

    os.makedirs(args.copy, exist_ok=True)
    log = os.path.join(args.copy, "mutate.log")
    print(f"copy {args.copy}: {seed_faults.refresh_copy(args.copy)} files copied; build log {log}", flush=True)
    if not seed_faults.build(args.copy, log):
        print("the unchanged copy does not build", file=sys.stderr)
        return 2
    out_dir = os.path.join(args.copy, "corpus-out")
    # The pages and suites that already fail unchanged are not counted as
    # kills.
    baseline = []
    if "corpus" in checks:
        topics = sorted({t for m in mutants for t in m["topics"]})
        baseline = seed_faults.run_corpus(args.copy, topics, args.jobs, True, out_dir, then_rest=not topics)
        print(f"unchanged: {len(baseline)} page(s) differ {' '.join(baseline)}", flush=True)
    native = {m["id"]: native_check_of(m["file"]) for m in mutants} if "native" in checks else {}
    programs = {program for check in native.values() if check for program in check[0]}
    failing_unchanged = set()
    if programs:
        if not build_tests(args.copy, programs, log):
            print("the unchanged copy's tests do not build", file=sys.stderr)
            return 2
        for regex in sorted({check[1] for check in native.values() if check}):
            failing_unchanged.update(run_native(args.copy, regex, args.jobs, log) or [])
        print(f"unchanged: {len(failing_unchanged)} suite(s) fail {' '.join(sorted(failing_unchanged))}", flush=True)
    done = read_results(args.results)
    for number, m in enumerate(mutants, 1):
        if m["id"] in done and not args.rerun:
            continue
        started = time.monotonic()
        path = os.path.join(args.copy, m["file"])
        with open(path, encoding="utf-8") as f:
            original = f.read()
        lines = original.split("\n")
        at = place(lines, m)
        if at is None:
            print(f"{m['id']}: the mutant's line is not (once) in the copy's {m['file']}; skipped", flush=True)
            continue
        lines[at] = m["changed"]
        verdict, pages, tests, killed_by = "survived", [], [], ""
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            if "corpus" in checks:
                if not seed_faults.build(args.copy, log):
                    verdict = "not compiling"
                else:
                    pages = [page for page in seed_faults.run_corpus(args.copy, m["topics"], args.jobs, False,
                                                                     out_dir, ignore=baseline,
                                                                     then_rest=not m["topics"])
                             if page not in baseline]
                    if pages:
                        verdict, killed_by = "killed", "corpus"
            check = native.get(m["id"])
            if verdict == "survived" and check:
                if not build_tests(args.copy, check[0], log):
                    verdict = "not compiling"
                else:
                    failed = run_native(args.copy, check[1], args.jobs, log)
                    # Tests that run past the limit hang, as a page that
                    # never ends differs.
                    tests = ([t for t in failed if t not in failing_unchanged] if failed is not None
                             else [f"(past {NATIVE_TIME_LIMIT} s)"])
                    if tests:
                        verdict, killed_by = "killed", "native"
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
        item = dict(m, verdict=verdict, pages=pages, tests=tests, killed_by=killed_by,
                    seconds=round(time.monotonic() - started))
        with open(args.results, "a", encoding="utf-8") as f:
            f.write(json.dumps(item, ensure_ascii=False) + "\n")
        print(f"[{number}/{len(mutants)}] {verdict:13} {m['file']}:{m['line']} ({m['kind']}) "
              f"{' '.join(pages + tests)} ({item['seconds']} s)", flush=True)
    # The player and tests are left built without any change.
    seed_faults.build(args.copy, log)
    if programs:
        build_tests(args.copy, programs, log)
    print()
    report(read_results(args.results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
