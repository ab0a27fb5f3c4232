#!/usr/bin/python3
"""The side-by-side corpus: every page of tests/compat/pages/ in vorel-player
(direct, and through the GL batch for pages that draw) against Chromium's
answers stored in tests/compat/answers/, or in Chromium itself.

    run.py --chromium [PAGE...]      run in Chromium and write its answers
    run.py [--player P] [PAGE...]    run in vorel-player, compare with the answers
    run.py --both [PAGE...]          run in both now, compare with each other

A PAGE is a path under pages/ (net/poll_no_store.html), a topic (net), or a
shell pattern (net/poll_*). Exit status 0 when every run gave the expected
lines and pictures, 1 when one differed (each difference is listed), 2 on a
usage error. tests/compat/README.md says what a page must do.
"""
import argparse
import base64
import concurrent.futures
import difflib
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # CTest runs this from the source tree
import devtools  # noqa: E402
import pictures  # noqa: E402
import server as page_server  # noqa: E402
from runners import chromium_command, player_command, player_environment, stop_process_tree  # noqa: E402

PAGES = os.path.join(HERE, "pages")
ANSWERS = os.path.join(HERE, "answers")
SIZE = (480, 320)
# Lines the runtime writes to the console of its own, beside the page's:
# a failed download's diagnostic and the reload of a navigation (Chromium
# reports both outside the console).
RUNTIME_LINES = [re.compile(r"^Downloading .* FAILED\. errorCode: "), re.compile(r"^game reload ")]


class Page:
    def __init__(self, rel):
        self.rel = rel  # net/poll.html, or minigame/<name> for a mini-game folder
        self.path = os.path.join(PAGES, rel)
        self.minigame = os.path.isdir(self.path)
        stem = rel if self.minigame else os.path.splitext(rel)[0]
        self.answer_lines = os.path.join(ANSWERS, stem + ".lines")
        self.answer_png = os.path.join(ANSWERS, stem + ".png")
        self.differs_file = os.path.join(ANSWERS, stem + ".differs")
        # A mini-game's answers are written by hand: <name>.why gives each
        # line's reason ("N: why").
        self.reasons_file = os.path.join(ANSWERS, stem + ".why")
        # Replayed touches beside the page: <name>.touches, in vorel-player's
        # --touches form.
        touches = os.path.join(PAGES, stem + ".touches")
        self.touches = touches if not self.minigame and os.path.isfile(touches) else None

    @property
    def draws(self):
        """A page draws when it has a canvas (a mini-game always does)."""
        if self.minigame:
            return True
        with open(self.path, encoding="utf-8", errors="replace") as f:
            text = f.read().lower()
        return "<canvas" in text or "createelement('canvas')" in text or 'createelement("canvas")' in text

    def url(self, port):
        return f"http://127.0.0.1:{port}/{self.rel}"

    def expected_differences(self):
        """The lines of <name>.differs: 'line N: why', 'picture: why',
        'gl-batch picture: why'. Returns {what: why}."""
        found = {}
        if os.path.isfile(self.differs_file):
            with open(self.differs_file, encoding="utf-8") as f:
                for line in f:
                    what, _, why = line.strip().partition(":")
                    if what and not what.startswith("#"):
                        found[what.strip()] = why.strip()
        return found


def unexplained_lines(page, expected_lines):
    """The numbers of a hand-written answer's lines that its .why file
    gives no reason for."""
    given = set()
    if os.path.isfile(page.reasons_file):
        with open(page.reasons_file, encoding="utf-8") as f:
            for line in f:
                number, _, why = line.partition(":")
                if number.strip().isdigit() and why.strip():
                    given.add(int(number))
    return [n for n in range(1, len(expected_lines) + 1) if n not in given]


def all_pages():
    found = []
    for topic in sorted(os.listdir(PAGES)):
        folder = os.path.join(PAGES, topic)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            full = os.path.join(folder, name)
            if topic == "minigame" and os.path.isfile(os.path.join(full, "game.js")):
                found.append(f"{topic}/{name}")
            elif name.endswith(".html") and os.path.isfile(full):
                found.append(f"{topic}/{name}")
    return found


def choose_pages(patterns):
    pages = all_pages()
    if not patterns:
        return pages
    chosen = []
    for pattern in patterns:
        pattern = os.path.relpath(os.path.abspath(pattern), PAGES) if os.path.exists(pattern) else pattern
        hits = [p for p in pages if p == pattern or p.startswith(pattern.rstrip("/") + "/")
                or fnmatch.fnmatch(p, pattern) or fnmatch.fnmatch(p, pattern + ".html")]
        if not hits:
            raise SystemExit(f"run.py: no page matches {pattern}")
        chosen.extend(h for h in hits if h not in chosen)
    return chosen


class Outcome:
    def __init__(self, runner):
        self.runner = runner
        self.lines = []
        self.picture = None  # path of the PNG taken after DONE
        self.error = None  # why the run gave no answer


def keep_line(line):
    return not any(p.search(line) for p in RUNTIME_LINES)


def run_in_player(player, page, batched, timeout, out_dir):
    """Runs one page in vorel-player until it logs DONE (at most `timeout`
    seconds), then, for a page that draws, until two more frame ticks went by
    (drawn or not: a frame that changed nothing is not presented again), and
    ends the player, which writes its last presented frame."""
    outcome = Outcome("vorel-player --gl-batch" if batched else "vorel-player")
    server = page_server.start()
    env, home = player_environment()
    ticks_dir = tempfile.mkdtemp(prefix="vorel-compat-ticks-")
    ticks = os.path.join(ticks_dir, "ticks")
    shot = os.path.join(out_dir, "player-" + ("batch-" if batched else "") + page.rel.replace("/", "_") + ".png")
    extra = ["--size", f"{SIZE[0]}x{SIZE[1]}"]
    if batched:
        extra.append("--gl-batch")
    if page.touches:
        extra += ["--touches", page.touches]
    if page.draws:
        extra += ["--ticks-file", ticks, "--screenshot", shot]
        if os.path.exists(shot):
            os.remove(shot)
    entry = page.url(server.port)
    if page.minigame:
        # A mini-game runs from its folder; "@ORIGIN@" in its game.js
        # becomes the server's address (it has no page address to be
        # relative to).
        entry = os.path.join(home, "minigame")
        shutil.copytree(page.path, entry)
        script = os.path.join(entry, "game.js")
        with open(script, encoding="utf-8") as f:
            text = f.read()
        with open(script, "w", encoding="utf-8") as f:
            f.write(text.replace("@ORIGIN@", f"http://127.0.0.1:{server.port}"))
        extra += ["--mode", "1"]
    proc = subprocess.Popen(player_command(player, entry, extra), env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    done = threading.Event()  # DONE was logged, or the player ended
    saw_done = threading.Event()
    stderr_tail = []

    def read_console():
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if saw_done.is_set():
                continue
            if line == "DONE":
                saw_done.set()
                done.set()
            elif keep_line(line):
                outcome.lines.append(line)
        done.set()

    def read_errors():
        for raw in proc.stderr:
            stderr_tail.append(raw.decode("utf-8", "replace").rstrip())
            del stderr_tail[:-30]

    readers = [threading.Thread(target=read_console, daemon=True), threading.Thread(target=read_errors, daemon=True)]
    for r in readers:
        r.start()
    deadline = time.monotonic() + timeout
    try:
        done.wait(timeout)
        if not done.is_set():
            outcome.error = f"no DONE within {timeout} s"
        elif not saw_done.is_set():
            outcome.error = f"the player ended (status {proc.wait()}) before DONE"
        elif page.draws:
            # What the page did before DONE (a drawing from a callback, say)
            # reaches the screen at the next frame tick: wait until two more
            # ticks went by, so one after it is complete.
            seen = ticks_seen(ticks)
            while ticks_seen(ticks) < seen + 2 and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            if ticks_seen(ticks) < seen + 2:
                outcome.error = "no frame tick came after DONE"
    finally:
        stop_process_tree(proc)
        for r in readers:
            r.join(5)
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(ticks_dir, ignore_errors=True)
    if outcome.error:
        tail = "\n      ".join(stderr_tail[-12:])
        outcome.error += f"; its last lines on stderr:\n      {tail}" if tail else ""
    elif page.draws:
        if os.path.isfile(shot):
            outcome.picture = shot
        else:
            outcome.error = "the player wrote no picture; stderr: " + " | ".join(stderr_tail[-5:])
    return outcome


def ticks_seen(path):
    """How many frame ticks the player has counted (it rewrites the file
    whole after each); 0 before the first."""
    try:
        with open(path, encoding="ascii") as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0


def run_in_chromium(chromium, page, timeout, out_dir):
    outcome = Outcome("chromium")
    if page.minigame:
        outcome.error = "a mini-game runs only in vorel-player; its answers are written by hand"
        return outcome
    server = page_server.start()
    profile = tempfile.mkdtemp(prefix="chromium-compat-")
    browser = devtools.Browser(chromium_command(chromium, profile, SIZE, ["about:blank"]))
    shot = os.path.join(out_dir, "chromium-" + page.rel.replace("/", "_") + ".png")
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Runtime.enable", session=session)
        browser.call("Page.enable", session=session)
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": SIZE[0], "height": SIZE[1], "deviceScaleFactor": 1, "mobile": False}, session=session)
        if page.touches:
            # A touch screen, as the runtime's pages have.
            browser.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5},
                         session=session)
        browser.call("Page.navigate", {"url": page.url(server.port)}, session=session)
        if page.touches:
            replay_touches(browser, session, read_touches(page.touches), timeout)

        def has_done(events):
            return any(s == session and m == "Runtime.consoleAPICalled"
                       and devtools.console_text(p.get("args", [])) == "DONE" for s, m, p in events)
        if not browser.wait_event(has_done, timeout):
            outcome.error = f"no DONE within {timeout} s"
        for s, method, params in list(browser.events):
            if s != session or method != "Runtime.consoleAPICalled":
                continue
            text = devtools.console_text(params.get("args", []))
            if text == "DONE":
                break
            outcome.lines.extend(text.split("\n"))
        if not outcome.error and page.draws:
            # The picture of the view at the frame after DONE.
            browser.call("Runtime.evaluate", {
                "expression": "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))",
                "awaitPromise": True}, session=session, timeout=timeout)
            data = browser.call("Page.captureScreenshot", {"format": "png"}, session=session, timeout=timeout)["data"]
            with open(shot, "wb") as f:
                f.write(base64.b64decode(data))
            outcome.picture = shot
    except devtools.DevToolsError as e:
        outcome.error = str(e)
    finally:
        browser.close()
        stop_process_tree(browser.proc)
        server.stop()
        shutil.rmtree(profile, ignore_errors=True)
    return outcome


def read_touches(path):
    """The events of a --touches file: [(time, type, finger, x, y)], time
    as ('f', frame) or ('ms', milliseconds)."""
    events = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if len(words) != 5 or words[1] not in ("down", "move", "up", "cancel"):
                raise SystemExit(f"{path}:{number}: want TIME down|move|up|cancel FINGER X Y")
            when = ("f", float(words[0][1:])) if words[0].startswith("f") else ("ms", float(words[0][:-2]))
            events.append((when, words[1], int(words[2]), float(words[3]), float(words[4])))
    return events


def replay_touches(browser, session, events, timeout):
    """Sends the events of a touches file to the page once it has loaded,
    as the player replays them: in order, one event per line, a frame
    between events of different times (so moves are not merged)."""
    def loaded(found):
        return any(s == session and m == "Page.loadEventFired" for s, m, _ in found)
    if not browser.wait_event(loaded, timeout):
        raise devtools.DevToolsError("the page did not load")
    kinds = {"down": "touchStart", "move": "touchMove", "up": "touchEnd", "cancel": "touchCancel"}
    down = {}  # finger -> (x, y), in the order the fingers went down
    previous = None
    for when, kind, finger, x, y in events:
        if when != previous:
            next_frame(browser, session, timeout)
            previous = when
        if kind in ("down", "move"):
            # Every point down after the event: Chromium sends one event per
            # point that changed since its last call.
            down[finger] = (x, y)
            points = [{"x": px, "y": py, "id": f} for f, (px, py) in down.items()]
        elif kind == "cancel":
            # The system cancels every point at once (DevTools takes no
            # points with a cancel): pages cancel one finger alone.
            down.clear()
            points = []
        else:
            # The point that lifts.
            down.pop(finger, None)
            points = [{"x": x, "y": y, "id": finger}]
        browser.call("Input.dispatchTouchEvent", {"type": kinds[kind], "touchPoints": points},
                     session=session, timeout=timeout)
    next_frame(browser, session, timeout)


def next_frame(browser, session, timeout):
    browser.call("Runtime.evaluate", {"expression": "new Promise(r => requestAnimationFrame(r))",
                                      "awaitPromise": True}, session=session, timeout=timeout)


def differences(page, expected_lines, expected_png, outcome, out_dir, allowed):
    """Each differing line and picture, as text lines."""
    found = []
    if outcome.error:
        return [f"{outcome.runner}: {outcome.error}"]
    if outcome.lines != expected_lines:
        diff = list(difflib.unified_diff(expected_lines, outcome.lines, "chromium", outcome.runner, lineterm="", n=1))
        for line in diff[2:]:
            found.append(f"{outcome.runner}: {line}")
        numbered = [f"line {i + 1}" for i in range(max(len(expected_lines), len(outcome.lines)))
                    if (expected_lines[i:i + 1] != outcome.lines[i:i + 1])]
        if numbered and all(n in allowed for n in numbered):
            found = []
    # A mini-game's answers are written by hand: its picture is checked
    # only when one is stored.
    if (expected_png is not None or outcome.picture is not None) and not (page.minigame and expected_png is None):
        key = ("gl-batch picture" if outcome.runner.endswith("--gl-batch") else "picture")
        if expected_png is None or not os.path.isfile(expected_png):
            found.append(f"{outcome.runner}: a picture was taken but no answer picture is stored")
        elif outcome.picture is None:
            found.append(f"{outcome.runner}: no picture, one was expected")
        elif key not in allowed and "picture" not in allowed:
            result = pictures.compare(pictures.read_png(expected_png), pictures.read_png(outcome.picture))
            if result:
                text, marks = result
                name = outcome.runner.replace(" ", "").replace("--", "-") + "-" + page.rel.replace("/", "_")
                if marks:
                    marks_path = os.path.join(out_dir, name + ".diff.png")
                    pictures.write_png(marks_path, marks)
                    text += f" (differing pixels in red: {marks_path}; its picture: {outcome.picture})"
                found.append(f"{outcome.runner}: picture: {text}")
    return found


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")[:-1]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("pages", nargs="*")
    p.add_argument("--player", default=os.path.join(ROOT, "build", "test", "runtime", "vorel-player"))
    p.add_argument("--chromium", action="store_true", help="run in Chromium and store its answers")
    p.add_argument("--chromium-path", default=shutil.which("chromium") or "/usr/bin/chromium",
                   help="the Chromium program (default: chromium on the PATH)")
    p.add_argument("--both", action="store_true", help="run in Chromium and vorel-player now, store nothing")
    p.add_argument("--timeout", type=float, default=float(os.environ.get("VOREL_COMPAT_TIMEOUT", 90)),
                   help="seconds a run may take to log DONE (default 90)")
    p.add_argument("--jobs", "-j", type=int, default=2, help="runs side by side (default 2)")
    p.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "vorel-compat-out"),
                   help="folder for the pictures taken and their differences")
    p.add_argument("--no-batch", action="store_true", help="leave out the runs through the GL batch")
    p.add_argument("--list", action="store_true", help="list the pages chosen and stop")
    args = p.parse_args()
    pages = [Page(rel) for rel in choose_pages(args.pages)]
    if args.list:
        print("\n".join(page.rel for page in pages))
        return 0
    os.makedirs(args.out, exist_ok=True)
    chromium = args.chromium_path

    if args.chromium and not args.both:
        failed = 0
        for page in pages:
            if page.minigame:
                print(f"{page.rel}: a mini-game, its answers written by hand (not run in Chromium)")
                continue
            outcome = run_in_chromium(chromium, page, args.timeout, args.out)
            if outcome.error:
                print(f"{page.rel}: chromium: {outcome.error}")
                failed += 1
                continue
            os.makedirs(os.path.dirname(page.answer_lines), exist_ok=True)
            with open(page.answer_lines, "w", encoding="utf-8") as f:
                f.write("".join(line + "\n" for line in outcome.lines))
            if outcome.picture:
                shutil.copyfile(outcome.picture, page.answer_png)
            elif os.path.exists(page.answer_png):
                os.remove(page.answer_png)
            print(f"{page.rel}: {len(outcome.lines)} lines" + (", a picture" if outcome.picture else ""))
        return 1 if failed else 0

    if not os.access(args.player, os.X_OK):
        print(f"run.py: no player at {args.player} (--player)", file=sys.stderr)
        return 2

    def check(page):
        allowed = page.expected_differences()
        reference = None
        if args.both:
            reference = run_in_chromium(chromium, page, args.timeout, args.out)
            if reference.error:
                return page, [f"chromium: {reference.error}"]
            expected_lines, expected_png = reference.lines, reference.picture
        elif not os.path.isfile(page.answer_lines):
            return page, [f"no stored answer ({os.path.relpath(page.answer_lines, ROOT)}): run.py --chromium {page.rel}"]
        else:
            expected_lines = read_lines(page.answer_lines)
            expected_png = page.answer_png if os.path.isfile(page.answer_png) else None
        found = []
        if page.minigame and not args.both:
            missing = unexplained_lines(page, expected_lines)
            if missing:
                notes.append(f"note    {page.rel}: no reason for answer line(s) {', '.join(map(str, missing))} "
                             f"in {os.path.relpath(page.reasons_file, ROOT)}")
        modes = [False] + ([True] if page.draws and not args.no_batch else [])
        for batched in modes:
            outcome = run_in_player(args.player, page, batched, args.timeout, args.out)
            found += differences(page, expected_lines, expected_png, outcome, args.out, allowed)
        return page, found

    failed = 0
    notes = []
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        for page, found in pool.map(check, pages):
            if found:
                failed += 1
                print(f"DIFFERS {page.rel}")
                for line in found:
                    print("    " + line)
            else:
                print(f"same    {page.rel}")
            sys.stdout.flush()
    for note in notes:
        print(note)
    print(f"{len(pages) - failed} of {len(pages)} pages as in Chromium ({time.monotonic() - started:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
