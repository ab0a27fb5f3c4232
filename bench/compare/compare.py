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
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = ["canvas2d", "webgl", "text", "sprites"]
PAGE_TITLES = {"canvas2d": "canvas 2D sprites", "webgl": "WebGL sprites", "text": "text lines",
               "sprites": "engine sprites"}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every run loads the pages fresh: no runner gets a warm cache.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def start_server():
    handler = functools.partial(QuietHandler, directory=os.path.join(HERE, "pages"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def children_of():
    """Maps each pid to its children's pids, from /proc/*/stat."""
    tree = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: read after the last ')'.
        fields = stat[stat.rfind(")") + 2:].split()
        tree.setdefault(int(fields[1]), []).append(int(name))
    return tree


def process_tree(root):
    tree = children_of()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(tree.get(pid, []))
    return found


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
        pids = process_tree(self.proc.pid)
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            pass
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc.wait()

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
    env = dict(os.environ)
    env.setdefault("ALSOFT_DRIVERS", "null")
    env["VOREL_HOME"] = tempfile.mkdtemp(prefix="vorel-bench-")
    argv = [args.player, "--headless", "--console", url]
    try:
        return Run("vorel-player", argv, env, page_seconds + 30, "stdout")
    finally:
        shutil.rmtree(env["VOREL_HOME"], ignore_errors=True)


def run_chromium(args, url, page_seconds):
    profile = tempfile.mkdtemp(prefix="chromium-bench-")
    argv = [args.chromium, "--headless=new", "--no-sandbox", "--disable-gpu",
            "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
            "--enable-logging=stderr", "--v=0", "--window-size=960,640", url]
    try:
        return Run("chromium", argv, dict(os.environ), page_seconds + 60, "stderr")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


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
    args = p.parse_args()

    server = start_server()
    port = server.server_address[1]
    runners = args.runners.split(",")
    results = {}
    log = open(args.log, "w") if args.log else None
    for page in args.pages.split(","):
        for runner in runners:
            t0 = int(time.time() * 1000)
            url = f"http://127.0.0.1:{port}/{page}.html?t0={t0}&seconds={args.seconds}"
            print(f"-- {page} in {runner} ...", file=sys.stderr, flush=True)
            run = (run_vorel if runner == "vorel" else run_chromium)(args, url, args.seconds)
            results[(page, runner)] = run
            if log:
                for line in run.lines:
                    log.write(f"{page} {runner} {line}\n")
                log.flush()
            for e in run.errors():
                print(f"   {runner} {page}: {e}", file=sys.stderr)
            if run.timed_out:
                print(f"   {runner} {page}: no result in time", file=sys.stderr)
    server.shutdown()

    ours, theirs = "vorel", "chromium"
    print()
    print("ratio: how many times better the runtime is (>= 1.00x: at or above Chromium)")
    print(f"{'page':<18} {'measure':<22} {'vorel-player':>13} {'chromium':>10} {'ratio':>7}")
    for page in args.pages.split(","):
        a, b = results.get((page, ours)), results.get((page, theirs))
        rows = [
            ("items at 60 fps", lambda r: r.value("result", "items"), "", True),
            ("first frame (ms)", lambda r: r.value("first_frame", "ms"), "", False),
            ("peak RSS (MB)", lambda r: r.peak_rss // 1024 if r.peak_rss else None, "", False),
            ("peak PSS (MB)", lambda r: r.peak_pss // 1024 if r.peak_pss else None, "", False),
        ]
        for i, (name, get, unit, higher) in enumerate(rows):
            va = get(a) if a else None
            vb = get(b) if b else None
            title = PAGE_TITLES.get(page, page) if i == 0 else ""
            print(f"{title:<18} {name:<22} {fmt(va, unit):>13} {fmt(vb, unit):>10} "
                  f"{ratio(va, vb, higher):>7}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
