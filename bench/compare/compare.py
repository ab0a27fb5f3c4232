#!/usr/bin/python3
"""Runs each comparison page in vorel-player (headless) and in headless
Chromium, one after the other on this machine, and prints a table.

Both runners load the same URL from one local HTTP server. The page measures
itself and prints "BENCH ..." console lines (see pages/ramp.js); vorel-player
echoes them on stdout (--console), Chromium logs them on stderr. The runner
adds what the page cannot see: the peak memory of the process tree, sampled
from /proc while the page runs.
"""
import argparse
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The runners start as the side-by-side corpus starts them (tests/compat).
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "compat"))
from runners import (chromium_command, player_command, player_environment,  # noqa: E402
                     process_tree, stop_process_tree)
# Pages that ramp a count of items at 60 fps, then engine pages that only
# measure their start (first frame) and memory. The bare rows are no page:
# the sprite case drawn straight on the driver by bench_bare_sprites
# (bench/bare_driver) with these arguments, run once, the limit the sprite
# rows read against: from sixteen textures, and from one as pixi's row of
# one sprite sheet draws.
BARE = "bare-sprites"
BARE_ONE = "bare-sprites-1tex"
BARE_ARGUMENTS = {BARE: [], BARE_ONE: ["--textures", "1"]}
RAMP_PAGES = ["canvas2d", "webgl", "text", BARE, "sprites", "sprites-stencil", "sprites-aa", "pixi-sprites",
              "pixi-sprites-aa", BARE_ONE, "pixi-sprites-1tex"]
# Rows that also say their count as a share of a bare row's.
SHARE_OF_BARE = {"sprites": BARE, "sprites-stencil": BARE, "sprites-aa": BARE, "pixi-sprites": BARE,
                 "pixi-sprites-aa": BARE, "pixi-sprites-1tex": BARE_ONE}
ENGINE_PAGES = ["phaser-webgl", "pixi-webgl", "phaser-canvas"]
# Pages that load an engine from the engines' folder.
NEEDS_ENGINES = ENGINE_PAGES + ["pixi-sprites", "pixi-sprites-aa", "pixi-sprites-1tex"]
# Each page's file and query below pages/; by default <page>.html.
PAGE_FILES = {"phaser-webgl": "phaser.html?renderer=webgl", "pixi-webgl": "pixi.html",
              "phaser-canvas": "phaser.html?renderer=canvas",
              "sprites-stencil": "sprites.html?stencil=1&antialias=0",
              "sprites-aa": "sprites.html?stencil=1&antialias=1",
              "pixi-sprites": "pixi_sprites.html?antialias=0",
              "pixi-sprites-aa": "pixi_sprites.html?antialias=1",
              "pixi-sprites-1tex": "pixi_sprites.html?antialias=0&textures=1"}
PAGES = RAMP_PAGES + ENGINE_PAGES
PAGE_TITLES = {BARE: "bare driver sprites", BARE_ONE: "bare driver, 1 texture",
               "pixi-sprites-1tex": "pixi sprites, 1 texture", "canvas2d": "canvas 2D sprites", "webgl": "WebGL sprites", "text": "text lines",
               "sprites": "engine sprites", "sprites-stencil": "engine sprites, stencil",
               "sprites-aa": "engine sprites, stencil, AA", "pixi-sprites": "pixi sprites",
               "pixi-sprites-aa": "pixi sprites, AA", "phaser-webgl": "phaser WebGL start",
               "pixi-webgl": "pixi WebGL start", "phaser-canvas": "phaser canvas start"}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every run loads the pages fresh: no runner gets a warm cache.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class PagesHandler(QuietHandler):
    """Serves pages/, and /engines/... from the installed engines' folder."""
    engines = None

    def translate_path(self, path):
        if self.engines and path.startswith("/engines/"):
            rel = path[len("/engines/"):].split("?", 1)[0].split("#", 1)[0]
            full = os.path.realpath(os.path.join(self.engines, rel))
            if full.startswith(os.path.realpath(self.engines) + os.sep):
                return full
            return os.path.join(self.engines, "-")  # outside the folder: not found
        return super().translate_path(path)


def start_server(engines):
    PagesHandler.engines = engines
    handler = functools.partial(PagesHandler, directory=os.path.join(HERE, "pages"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def memory_kb(pid):
    """(Rss, Pss) of one process in kB, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            text = f.read()
    except OSError:
        return None
    rss = re.search(r"^Rss:\s+(\d+)", text, re.M)
    pss = re.search(r"^Pss:\s+(\d+)", text, re.M)
    if not rss or not pss:
        return None
    return int(rss.group(1)), int(pss.group(1))


class Run:
    """One page in one runner: its process tree, its lines, its memory."""

    def __init__(self, label, argv, env, timeout, console_stream):
        self.label = label
        self.lines = []
        self.first_frame_wall_ms = None
        self.done = threading.Event()
        self.peak_rss = 0
        self.peak_pss = 0
        self.t0 = time.time()
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                     start_new_session=True)
        # Read the console from one stream only (the player also logs to
        # stderr); drain the other so the process never blocks on it.
        console = self.proc.stdout if console_stream == "stdout" else self.proc.stderr
        other = self.proc.stderr if console_stream == "stdout" else self.proc.stdout
        self.readers = [threading.Thread(target=self._read, args=(console,), daemon=True),
                        threading.Thread(target=self._drain, args=(other,), daemon=True)]
        for r in self.readers:
            r.start()
        self.sampler = threading.Thread(target=self._sample, daemon=True)
        self.sampler.start()
        self.timed_out = not self.done.wait(timeout)
        self.stop()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("utf-8", "replace")
            at = line.find("BENCH ")
            if at < 0:
                continue
            # Chromium quotes the message: "BENCH ...", source: ...
            text = line[at + 6:].split('"', 1)[0].strip()
            self.lines.append(text)
            if text.startswith("first_frame") and self.first_frame_wall_ms is None:
                self.first_frame_wall_ms = (time.time() - self.t0) * 1000
            if text == "done" or text.startswith("error"):
                self.done.set()

    @staticmethod
    def _drain(stream):
        for _ in stream:
            pass

    def _sample(self):
        while self.proc.poll() is None:
            rss = pss = 0
            for pid in process_tree(self.proc.pid):
                m = memory_kb(pid)
                if m:
                    rss += m[0]
                    pss += m[1]
            self.peak_rss = max(self.peak_rss, rss)
            self.peak_pss = max(self.peak_pss, pss)
            time.sleep(0.1)
        self.done.set()  # a runner that ended early has nothing more to say

    def stop(self):
        """Ends the processes this run started: its group, then any stray child."""
        stop_process_tree(self.proc)

    def value(self, key, field):
        for line in self.lines:
            if line.startswith(key):
                m = re.search(field + r"=(-?\d+)", line)
                if m:
                    return int(m.group(1))
        return None

    def errors(self):
        return [l for l in self.lines if l.startswith("error")]


def run_vorel(args, url, page_seconds):
    env, home = player_environment()
    argv = player_command(args.player, url)
    try:
        return Run("vorel-player", argv, env, page_seconds + 30, "stdout")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def run_chromium(args, url, page_seconds):
    profile = tempfile.mkdtemp(prefix="chromium-bench-")
    argv = chromium_command(args.chromium, profile, (960, 640), ["--enable-logging=stderr", "--v=0", url])
    try:
        return Run("chromium", argv, dict(os.environ), page_seconds + 60, "stderr")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def run_bare(args, page, page_seconds, t0):
    argv = [args.bare, "--seconds", str(page_seconds), "--t0", str(t0), *BARE_ARGUMENTS[page]]
    return Run("bare driver", argv, dict(os.environ), page_seconds + 30, "stdout")


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def median(values):
    values = sorted(v for v in values if v is not None)
    return values[len(values) // 2] if values else None


class Result:
    """One page in one runner over its repeats: the median first frame, the
    largest peak memory, the items of the (single) ramp."""

    def __init__(self, runs, load):
        self.runs = runs
        self.load = load

    def items(self):
        return median(r.value("result", "items") for r in self.runs)

    def first_frame(self):
        return median(r.value("first_frame", "ms") for r in self.runs)

    def first_frame_from_origin(self):
        return median(r.value("first_frame", "origin") for r in self.runs)

    def peak_rss(self):
        return max((r.peak_rss for r in self.runs), default=0) // 1024 or None

    def peak_pss(self):
        return max((r.peak_pss for r in self.runs), default=0) // 1024 or None


def fmt(v, unit=""):
    return "-" if v is None else f"{v}{unit}"


def ratio(ours, theirs, higher_is_better):
    if not ours or not theirs:
        return "-"
    r = ours / theirs if higher_is_better else theirs / ours
    return f"{r:.2f}x"


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--player", required=True)
    p.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    p.add_argument("--seconds", type=int, default=20, help="ramp time per page per runner")
    p.add_argument("--pages", default=",".join(PAGES))
    p.add_argument("--runners", default="vorel,chromium")
    p.add_argument("--log", help="write every BENCH line here")
    p.add_argument("--engines", help="folder holding phaser/ and pixi.js/ (node_modules)")
    p.add_argument("--repeat", type=int, default=3,
                   help="runs of each engine page per runner (the median first frame counts)")
    p.add_argument("--bare", help="the bare driver program (bench_bare_sprites); without it its row is left out")
    p.add_argument("--markdown", action="store_true", help="print the table as Markdown too")
    args = p.parse_args()
    pages = [page for page in args.pages.split(",") if page]
    unknown = [page for page in pages if page not in PAGES]
    if unknown:
        p.error("unknown page(s) " + ",".join(unknown) + "; known: " + ",".join(PAGES))
    if any(page in NEEDS_ENGINES for page in pages) and not (
            args.engines and os.path.isfile(os.path.join(args.engines, "phaser/dist/phaser.min.js"))):
        print("compare: no engines folder (--engines); leaving out " + ",".join(NEEDS_ENGINES),
              file=sys.stderr)
        pages = [page for page in pages if page not in NEEDS_ENGINES]

    if not (args.bare and os.access(args.bare, os.X_OK)):
        left_out = [page for page in pages if page in BARE_ARGUMENTS]
        if left_out:
            print("compare: no bare driver program (--bare); leaving out " + ",".join(left_out), file=sys.stderr)
        pages = [page for page in pages if page not in BARE_ARGUMENTS]

    server = start_server(args.engines)
    port = server.server_address[1]
    runners = args.runners.split(",")
    results = {}
    log = open(args.log, "w") if args.log else None
    loads = [load_average()]
    for page in pages:
        repeats = args.repeat if page in ENGINE_PAGES else 1
        # The bare driver has one column: the runtime's, as the limit of its rows.
        for runner in (["vorel"] if page in BARE_ARGUMENTS else runners):
            load = load_average()
            runs = []
            for attempt in range(repeats):
                t0 = int(time.time() * 1000)
                file = PAGE_FILES.get(page, page + ".html")
                sep = "&" if "?" in file else "?"
                url = f"http://127.0.0.1:{port}/{file}{sep}t0={t0}&seconds={args.seconds}"
                print(f"-- {page} in {runner} ({attempt + 1}/{repeats}), load {load:.1f} ...",
                      file=sys.stderr, flush=True)
                if page in BARE_ARGUMENTS:
                    run = run_bare(args, page, args.seconds, t0)
                else:
                    run = (run_vorel if runner == "vorel" else run_chromium)(args, url, args.seconds)
                runs.append(run)
                if log:
                    for line in run.lines:
                        log.write(f"{page} {runner} {line}\n")
                    log.flush()
                for e in run.errors():
                    print(f"   {runner} {page}: {e}", file=sys.stderr)
                if run.timed_out:
                    print(f"   {runner} {page}: no result in time", file=sys.stderr)
            results[(page, runner)] = Result(runs, load)
    loads.append(load_average())
    server.shutdown()

    ours, theirs = "vorel", "chromium"
    rows = [
        ("items at 60 fps", Result.items, True),
        ("first frame (ms)", Result.first_frame, False),
        ("from origin (ms)", Result.first_frame_from_origin, False),
        ("peak RSS (MB)", Result.peak_rss, False),
        ("peak PSS (MB)", Result.peak_pss, False),
    ]
    def share(result, bare_items):
        items = result.items() if result else None
        return None if not items or not bare_items else round(100 * items / bare_items)

    table = []
    for page in pages:
        a, b = results.get((page, ours)), results.get((page, theirs))
        loads_here = [r.load for r in (a, b) if r]
        load = " / ".join(f"{v:.1f}" for v in loads_here)
        first = True
        for name, get, higher in rows:
            if page in ENGINE_PAGES and get is Result.items:
                continue
            # Only the engine pages tell their time origin's share.
            if page not in ENGINE_PAGES and get is Result.first_frame_from_origin:
                continue
            va = get(a) if a else None
            vb = get(b) if b else None
            table.append((PAGE_TITLES.get(page, page) if first else "", name, fmt(va), fmt(vb),
                          ratio(va, vb, higher), load if first else ""))
            first = False
        bare = results.get((SHARE_OF_BARE.get(page), ours))
        bare_items = bare.items() if bare else None
        if bare_items:
            table.append(("", "% of " + PAGE_TITLES[SHARE_OF_BARE[page]], fmt(share(a, bare_items), "%"),
                          fmt(share(b, bare_items), "%"), "-", ""))

    print()
    print(f"load average (1 min): {loads[0]:.1f} at the start, {loads[-1]:.1f} at the end; "
          "the load column is taken as each runner starts the page (vorel / chromium)")
    print("ratio: how many times better the runtime is (>= 1.00x: at or above Chromium); "
          f"engine pages: median first frame of {args.repeat} runs, largest peak memory")
    print(f"{'page':<20} {'measure':<18} {'vorel-player':>13} {'chromium':>10} {'ratio':>7}  load")
    for title, name, va, vb, r, load in table:
        print(f"{title:<20} {name:<18} {va:>13} {vb:>10} {r:>7}  {load}")
    if args.markdown:
        print()
        print("| page | measure | vorel-player | Chromium | ratio | load |")
        print("|---|---|---|---|---|---|")
        for title, name, va, vb, r, load in table:
            print(f"| {title} | {name} | {va} | {vb} | {r} | {load} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
