#!/usr/bin/python3
"""Checks the side-by-side corpus against faults seeded in the runtime (not
run by CI): each fault of a list is one small change of one file. In a copy
of this tree, for each fault in turn, the change is made, the player is
rebuilt (release), the corpus runs in it, and the change is undone. A fault
is caught when a page differs from Chromium's answers; the runs stop at the
first page that does, unless --whole.

    tests/compat/seed_faults.py                     # the faults listed below
    tests/compat/seed_faults.py --only timers_unsorted,touch_client_y
    tests/compat/seed_faults.py --faults more.json  # a list of one's own
    tests/compat/seed_faults.py --list

A faults file is a JSON list of {"name", "file" (relative to the tree),
"find", "replace", "why"}, "all": true to change every place the text is
found (else it must be found once), and "pages": page patterns to run first
(a hint to find the fault sooner; the whole corpus runs when they don't).

The copy (--copy, by default $TMPDIR/vorel-seeded-faults) keeps its build
between runs; only files that changed are copied again. VOREL_JOBS (default
3) limits the compile jobs. Before any fault, the corpus runs once
unchanged: a page that differs then is reported and not counted as a catch.
Exit status 0 when every fault was caught, 1 when one was missed, 2 when the
tree could not be copied or built.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def fault(name, file, find, replace, why, pages=(), all_places=False):
    return {"name": name, "file": file, "find": find, "replace": replace, "why": why, "pages": list(pages),
            "all": all_places}


# Each fault is what one careless line would do; `pages` say where the
# corpus is expected to see it first.
FAULTS = [
    fault("storage_key_last_char", "runtime/bindings/storage_functions.cpp", "storedText(ctx, key)",
          "storedText(ctx, key).substr(0, storedText(ctx, key).size() - 1)",
          "a storage key loses its last character (set and get alike)", ["storage"], all_places=True),
    fault("line_width_below_one_ignored", "runtime/render/vector/vector_context.cpp",
          "float alpha = std::clamp(width / fringeWidth_, 0.0f, 1.0f);", "float alpha = 1.0f;",
          "a line thinner than a pixel is drawn a whole pixel wide", ["draw2d/thin_*", "draw2d"]),
    fault("touch_client_y_is_x", "runtime/scripts/shared/touch_points.js", "clientY: ys[i],", "clientY: xs[i],",
          "a touch's clientY is given the x value", ["events/touch_*"]),
    fault("timers_unsorted", "runtime/core/timers.cpp",
          "std::stable_sort(due.begin(), due.end(), [](const Timer* a, const Timer* b) { return a->due < b->due; });",
          "", "timers due together fire in the order they were set, not by when they were due",
          ["events/timers_*"]),
    fault("negative_timer_delay", "runtime/scripts/shared/timers.js", "return ms > 0 ? ms : 0;",
          "return Math.abs(ms) || 0;", "a negative delay counts as that many milliseconds, not as 0",
          ["events/timers_*"]),
    fault("current_target_left_set", "runtime/scripts/shared/event_target.js", "mark(event, 'currentTarget', null);",
          "", "an event's currentTarget stays set after its dispatch", ["events"]),
    fault("cursor_skips_record", "runtime/scripts/webgame/indexeddb.js", "      this._move(this._index + 1);\n      return;",
          "      this._move(this._index + 2);\n      return;",
          "an indexedDB cursor's continue() skips a record", ["storage/indexeddb_*", "storage"]),
    fault("smoothing_inverted", "runtime/render/canvas2d/canvas_2d_images.cpp", "command->nearest = !imageSmoothing_;",
          "command->nearest = imageSmoothing_;", "imageSmoothingEnabled draws the other way", ["draw2d"],
          all_places=True),
    # Faults mended with the corpus's second round of pages (issue 72).
    fault("thin_line_alpha_squared", "runtime/render/vector/vector_context.cpp", "Color.a *= alpha;",
          "Color.a *= alpha * alpha;", "a line thinner than a pixel fades by the square of its width",
          ["draw2d/thin_*"], all_places=True),
    fault("frame_jobs_after_all_callbacks", "runtime/scripts/shared/animation_frame.js",
          "  runNext();\n  if (frame.next < frame.list.length) return 2;",
          "  while (frame.next < frame.list.length) runNext();",
          "a frame callback's promise jobs wait until every callback of the frame ran",
          ["events/frames_*"]),
    fault("json_empty_body_text", "runtime/scripts/webgame/xhr.js", "var value = null;", "var value = '';",
          "an empty body asked for as JSON answers an empty text, not null", ["net/empty_*"]),
    fault("volume_unchecked", "runtime/scripts/webgame/audio.js", "if (volume < 0 || volume > 1) {", "if (false) {",
          "a volume outside 0..1 is taken", ["media/sound_edges.html"]),
    fault("click_client_y_is_x", "runtime/scripts/webgame/touch.js", "y: t.y, clientY: t.y,", "y: t.y, clientY: t.x,",
          "a tap's click gives clientY the x value", ["events/touch_*"]),
    # WebGL faults the corpus's WebGL pages catch.
    fault("dropped_webgl_canvases_uncounted", "runtime/render/webgl/webgl_context.cpp",
          "if (nativeContext) nativeContext->noteNativeMemory(kShare);", "(void)kShare;",
          "a canvas's WebGL context counts nothing against the native budget: dropped ones wait for a "
          "collection and new ones are refused", ["webgl/canvases_a_page_drops.html"]),
    fault("texture_argument_unchecked", "runtime/bindings/webgl_methods.txt",
          "kind texture       WebGLTexture       webglTextureClass checked",
          "kind texture       WebGLTexture       webglTextureClass",
          "a number where a texture is wanted binds none instead of throwing TypeError",
          ["webgl/argument_type_errors.html"]),
    fault("batch_objects_plain", "runtime/scripts/shared/gl_batch_writer.js",
          "Object.create(support.isClass(cls) ? cls.prototype : Object.prototype)", "{}",
          "an object made while batching is no instance of its WebGL class", ["webgl/object_interfaces.html"]),
    # Pictures a page draws wrong, on draw2d/shapes.html: what the picture
    # comparison must see.
    fault("picture_missing_tile", "tests/compat/pages/draw2d/shapes.html",
          "g.fillRect(20 + i * 40, 20, 32, 32);", "if (i !== 3) g.fillRect(20 + i * 40, 20, 32, 32);",
          "one 32x32 tile is not drawn", ["draw2d/shapes.html"]),
    fault("picture_tile_colour", "tests/compat/pages/draw2d/shapes.html",
          "g.fillStyle = colours[i % 4];", "g.fillStyle = colours[i === 5 ? 2 : i % 4];",
          "one tile is drawn in another tile's colour", ["draw2d/shapes.html"]),
    fault("picture_shape_moved", "tests/compat/pages/draw2d/shapes.html",
          "g.moveTo(260, 100);\n  g.lineTo(440, 130);\n  g.lineTo(330, 250);",
          "g.moveTo(263, 100);\n  g.lineTo(443, 130);\n  g.lineTo(333, 250);",
          "the triangle is drawn 3 pixels to the right", ["draw2d/shapes.html"]),
    fault("picture_ring_thinner", "tests/compat/pages/draw2d/shapes.html", "g.lineWidth = 12;", "g.lineWidth = 6;",
          "the ring is drawn half as thick", ["draw2d/shapes.html"]),
    fault("interfaces_not_functions", "runtime/core/class_constructor.cpp",
          "definition.callAsFunction = callInterfaceAsFunction;", "",
          "the page's interfaces (HTMLCanvasElement, WebGLBuffer...) answer typeof with \"object\"",
          ["dom/interface_objects.html"]),
    fault("illegal_constructor_thrown_as_text", "runtime/core/class_constructor.cpp",
          "*exception = makeTypeError(ctx, failedToConstruct(record, \"Illegal constructor\"));",
          "*exception = makeJSString(ctx, \"TypeError: function is not a constructor\");",
          "a refused `new` throws a string, not a TypeError", ["dom/interface_objects.html"]),
    # Faults an outsider wrote without having seen the corpus.
    fault("interval_first_argument_dropped", "runtime/scripts/shared/timers.js",
          "return add(callback, delay, Array.prototype.slice.call(arguments, 2), true);",
          "return add(callback, delay, Array.prototype.slice.call(arguments, 3), true);",
          "setInterval hands its callback its arguments without the first", ["events/interval_arguments.html"]),
    fault("vertical_swipe_clicks", "runtime/core/touch_system.cpp", "r->maxY - r->minY < kTapExtent", "true",
          "a quick vertical swipe clicks as a tap does", ["events/touch_swipes.html"]),
    fault("page_content_type_unseen", "runtime/scripts/webgame/xhr.js",
          "if (!hasRequestHeader(h, 'content-type')) this.setRequestHeader('Content-Type', 'text/plain;charset=UTF-8');",
          "this.setRequestHeader('Content-Type', 'text/plain;charset=UTF-8');",
          "a text body goes out with the default type beside the page's own", ["net/request_headers.html"]),
    fault("max_age_second_too_long", "runtime/net/disk_cache.cpp", "return age < control.maxAge;",
          "return age <= control.maxAge;", "an answer stays fresh a second past its max-age",
          ["net/fresh_for_seconds.html"]),
    fault("close_dropped_after_error", "runtime/scripts/webgame/websocket.js",
          "    close: function (record) {\n      state.readyState = CLOSED;",
          "    close: function (record) {\n      if (state.readyState === CLOSED) return;\n      state.readyState = CLOSED;",
          "a socket that failed never fires its close event", ["net/socket_refused.html"]),
    fault("removal_keeps_quota", "runtime/storage/storage_quota.cpp", "  used_ -= before;\n", "",
          "removeItem does not give its room back to the quota", ["storage/quota_room.html"]),
    fault("index_reads_in_key_order", "runtime/scripts/webgame/indexeddb.js",
          "return map(cursorOrder(withIndexKeys(index, records).filter(function (record) {",
          "return map((function (list) { return list; })(withIndexKeys(index, records).filter(function (record) {",
          "an index's getAll answers in primary-key order, not the index's", ["storage/index_reads.html"]),
    fault("second_image_of_a_download_silent", "runtime/scripts/shared/image.js",
          "    waiting.push(entry);\n    return;", "    return;",
          "a second image of a URL still downloading never fires", ["net/same_picture_twice.html"]),
    fault("arc_starts_a_sub_path", "runtime/render/vector/vector_context.cpp",
          "values[count++] = commands_.empty() ? VECTOR_MOVETO : VECTOR_LINETO;",
          "values[count++] = VECTOR_MOVETO;", "arc() starts a new sub-path instead of joining the current point",
          ["draw2d/arc_joins_path.html"]),
    fault("normalized_ignored", "runtime/render/webgl/webgl_context.cpp",
          "gl_.vertexAttribPointer(index, size, type, normalized, stride,",
          "gl_.vertexAttribPointer(index, size, type, false, stride,",
          "vertexAttribPointer ignores normalized", ["webgl/normalized_attributes.html"]),
    fault("folder_calls_not_recursive", "runtime/scripts/minigame/wx_files.js",
          "if (recursive) fs()[fsName](a[key], !!a.recursive, cb, async);",
          "if (recursive) fs()[fsName](a[key], false, cb, async);",
          "mkdir and rmdir ignore recursive", ["minigame/folder_trees"]),
    # Faults a second outsider wrote (this round), without having seen the corpus.
    fault("raf_no_timestamp", "runtime/scripts/shared/animation_frame.js",
          "      entry.callback(frame.ms);\n",
          "      entry.callback();\n",
          "requestAnimationFrame callbacks get no timestamp argument: a game that computes its frame delta from the rAF time gets NaN, so its animations and physics stop moving (or jump)"),
    fault("listener_added_twice", "runtime/scripts/shared/event_target.js",
          "  if (entryOf(list, listener, capture) >= 0) return;\n",
          "",
          "addEventListener with the same function and capture flag adds it again: a game that registers its handler on every scene start hears each event twice (double jumps, double clicks, doubled scores)"),
    fault("touch_identifier_is_index", "runtime/scripts/shared/touch_points.js",
          "identifier: ids[i], screenX",
          "identifier: i, screenX",
          "Touch.identifier is the touch's position in the changed list, not the finger's id: with two fingers a lifted second finger ends as identifier 0, so multi-touch games lose track of which finger moved or ended (joystick stuck, wrong finger released)"),
    fault("xhr_open_default_sync", "runtime/scripts/webgame/xhr.js",
          "h.async = async === undefined ? true : !!async;",
          "h.async = !!async;",
          "xhr.open(method, url) without the third argument makes a synchronous request: send() blocks and load/readystatechange fire inside send() before the code after send() runs, so handlers set after send() are missed and the order of log lines changes"),
    fault("cache_ignores_no_cache", "runtime/net/disk_cache.cpp",
          "if (control.flags & (CacheControl::kNoCache | CacheControl::kNoStore | CacheControl::kPragmaNoCache)) return false;",
          "if (control.flags & (CacheControl::kNoStore | CacheControl::kPragmaNoCache)) return false;",
          "a reply with Cache-Control: no-cache (and a Last-Modified) is answered from the disk cache without asking the server: a version.json or config file the server changed keeps its old content on the next start"),
    fault("websocket_never_closed", "runtime/scripts/webgame/websocket.js",
          "      state.readyState = CLOSED;\n      // The close listeners hear the event before the socket's record\n",
          "      // The close listeners hear the event before the socket's record\n",
          "after the server or the page closes a WebSocket, readyState stays 1 (OPEN) or 2 (CLOSING) instead of 3 in onclose and after it: games that reconnect when readyState === CLOSED never do, and send() silently goes nowhere"),
    fault("storage_missing_undefined", "runtime/bindings/storage_functions.cpp",
          "return missing ? JSValueMakeNull(ctx) : scriptText(ctx, text);",
          "return missing ? JSValueMakeUndefined(ctx) : scriptText(ctx, text);",
          "localStorage.getItem / sessionStorage.getItem of a key never set answer undefined instead of null: `if (localStorage.getItem('save') === null) newGame()` never starts a new game, and JSON.parse(undefined) throws"),
    fault("idb_prev_cursor_ascending", "runtime/scripts/webgame/indexeddb.js",
          "  if (isPrevious(direction)) list.reverse();\n",
          "",
          "openCursor(null, 'prev') and 'prevunique' walk the records in ascending order: a high-score table read highest-first shows the lowest scores first"),
    fault("script_async_false_ignored", "runtime/scripts/webgame/script_element.js",
          "        forceAsync.delete(this);\n",
          "",
          "setting script.async = false on a created script does not make it ordered: dynamically inserted engine and game scripts run in the order they arrive, so a small game.js runs before the big engine.js and fails with 'X is not defined'"),
    fault("image_height_is_width", "runtime/scripts/shared/image.js",
          "return this._src.height === null ? this.naturalHeight : this._src.height;",
          "return this._src.height === null ? this.naturalWidth : this._src.height;",
          "img.height of a loaded picture without a given height reads its width: non-square sprites are drawn and laid out squashed or stretched by code that uses img.width/img.height"),
    fault("restore_keeps_text_align", "runtime/scripts/shared/context_2d.js",
          "    if (s.textAlign !== before.textAlign) this.nativeSetTextAlign(ALIGN_SIDES[s.textAlign]);\n",
          "",
          "ctx.restore() brings back textAlign in the getter but not in drawing: after save(); textAlign='center'; fillText; restore(), later fillText calls are still drawn centred (text shifted left), while ctx.textAlign reads 'start'"),
    fault("minigame_appendfile_overwrites", "runtime/scripts/minigame/wx_files.js",
          "define('appendFile', writeOrAppend('appendFile', 'appendFileString', 'appendFileBin'));",
          "define('appendFile', writeOrAppend('appendFile', 'writeFileString', 'appendFileBin'));",
          "FileSystemManager.appendFile / appendFileSync with text data replace the file instead of appending: a game's log or save journal keeps only its last line; binary appends still append"),
]


def tree_files():
    """The tree's files as git sees them (tracked, and new ones not ignored);
    in a tree that is not a git checkout, every file outside build/."""
    listing = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             capture_output=True)
    if listing.returncode == 0:
        names = listing.stdout.decode().split("\0")
    else:
        names = []
        for folder, subfolders, files in os.walk(ROOT):
            if folder == ROOT and "build" in subfolders:
                subfolders.remove("build")
            names += [os.path.relpath(os.path.join(folder, f), ROOT) for f in files]
    return [name for name in names if name and os.path.isfile(os.path.join(ROOT, name))]


def refresh_copy(copy):
    """Copies the files that differ into the copy, keeping the times of the
    others so the build there stays current. A copied file takes the time
    of copying, not its own: a file put back after a run was cut short in a
    change is older than what the build made of the change, and would
    otherwise leave the change built in."""
    changed = 0
    for name in tree_files():
        source, target = os.path.join(ROOT, name), os.path.join(copy, name)
        try:
            with open(source, "rb") as a, open(target, "rb") as b:
                if a.read() == b.read():
                    continue
        except OSError:
            pass
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(source, target)
        changed += 1
    return changed


def build(copy, log):
    env = dict(os.environ)
    env.setdefault("VOREL_JOBS", "3")
    with open(log, "ab") as out:
        result = subprocess.run([os.path.join(copy, "scripts", "build.sh"), "release", "vorel-player"], cwd=copy,
                                env=env, stdout=out, stderr=subprocess.STDOUT)
    return result.returncode == 0


def run_corpus(copy, first, jobs, whole, out_dir, ignore=(), then_rest=True):
    """Runs the copy's corpus in its player, the pages `first` matches
    before the others (with then_rest false, those alone). Returns the pages
    that differed (all of them with `whole`, else the first one outside
    `ignore`)."""
    run = os.path.join(copy, "tests", "compat", "run.py")
    player = os.path.join(copy, "build", "release", "runtime", "vorel-player")
    differing = []
    groups = ([list(first), []] if then_rest else [list(first)]) if first else [[]]
    ran = set()
    for group in groups:
        listing = subprocess.run([sys.executable, run, "--list"] + group, capture_output=True, text=True)
        pages = [p for p in listing.stdout.split() if p not in ran]
        if not pages:
            continue
        ran.update(pages)
        proc = subprocess.Popen([sys.executable, run, "--player", player, "--jobs", str(jobs), "--out", out_dir]
                                + pages, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                start_new_session=True)
        for line in proc.stdout:
            if line.startswith("DIFFERS "):
                page = line.split()[1]
                differing.append(page)
                if page not in ignore and not whole:
                    break
        if proc.poll() is None:
            os.killpg(proc.pid, 15)
        proc.wait()
        if not whole and any(p not in ignore for p in differing):
            break
    return differing


def apply(copy, item):
    path = os.path.join(copy, item["file"])
    with open(path, encoding="utf-8") as f:
        text = f.read()
    count = text.count(item["find"])
    if count == 0 or (count > 1 and not item.get("all")):
        raise ValueError(f"{item['name']}: the text to change is found {count} times in {item['file']}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(item["find"], item["replace"]))
    return path, text


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--copy", default=os.path.join(tempfile.gettempdir(), "vorel-seeded-faults"))
    p.add_argument("--faults", help="a JSON list of faults instead of the ones listed here")
    p.add_argument("--only", help="names of faults to run, comma-separated")
    p.add_argument("--jobs", "-j", type=int, default=2, help="corpus runs side by side (default 2)")
    p.add_argument("--whole", action="store_true", help="run the whole corpus for every fault")
    p.add_argument("--list", action="store_true", help="list the faults and stop")
    args = p.parse_args()
    faults = FAULTS
    if args.faults:
        with open(args.faults, encoding="utf-8") as f:
            faults = [dict({"pages": [], "all": False, "why": ""}, **item) for item in json.load(f)]
    if args.only:
        names = set(args.only.split(","))
        faults = [f for f in faults if f["name"] in names]
    if args.list:
        for item in faults:
            print(f"{item['name']}: {item['why']} ({item['file']})")
        return 0

    os.makedirs(args.copy, exist_ok=True)
    log = os.path.join(args.copy, "seed_faults.log")
    print(f"copy {args.copy}: {refresh_copy(args.copy)} files copied; build log {log}", flush=True)
    if not build(args.copy, log):
        print("the unchanged copy does not build", file=sys.stderr)
        return 2
    out_dir = os.path.join(args.copy, "corpus-out")
    started = time.monotonic()
    baseline = run_corpus(args.copy, [], args.jobs, True, out_dir)
    print(f"unchanged: {len(baseline)} page(s) differ {' '.join(baseline)} ({time.monotonic() - started:.0f} s)",
          flush=True)
    results = []
    built_with_fault = False  # the player was last built with a fault in
    for item in faults:
        started = time.monotonic()
        try:
            path, original = apply(args.copy, item)
        except (OSError, ValueError) as e:
            results.append((item["name"], "not applied", str(e)))
            print(f"{item['name']}: not applied: {e}", flush=True)
            continue
        try:
            # A page's fault needs the player built without any; a fault in
            # the runtime needs it built with this one.
            source = not item["file"].startswith("tests/")
            if (source or built_with_fault) and not build(args.copy, log):
                results.append((item["name"], "no build", "the changed tree does not build"))
                continue
            built_with_fault = source
            differing = run_corpus(args.copy, item.get("pages", []), args.jobs, args.whole, out_dir,
                                   ignore=baseline)
            caught = [page for page in differing if page not in baseline]
            verdict = "caught" if caught else "missed"
            results.append((item["name"], verdict, " ".join(caught)))
            print(f"{item['name']}: {verdict} {' '.join(caught)} ({time.monotonic() - started:.0f} s)", flush=True)
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
    print()
    width = max(len(name) for name, _, _ in results) if results else 0
    for name, verdict, detail in results:
        print(f"{name.ljust(width)}  {verdict:11} {detail}")
    missed = [name for name, verdict, _ in results if verdict != "caught"]
    print(f"{len(results) - len(missed)} of {len(results)} faults caught")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
