#!/usr/bin/env python3
"""Processor time per frame and frame rate of one or more vorel-player
builds on one page at a fixed count, the builds run in turn (round after
round), so a busy machine's load falls on each alike.

    bench/compare/frame_cost.py --page 'pixi_sprites.html?antialias=0' \\
        --count 200 --rounds 3 before=/tmp/old-player after=build/release/runtime/vorel-player

Per build and round: processor time (user + system of the player and all
its threads, from getrusage of the children) of a run of --frames frames
less one of --short frames, over the difference (the frame's cost without
the start-up); and the median frame rate of the one-second windows of a
run of --seconds seconds (the ramp's `BENCH step` lines at ?start=N&fixed=1).
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "compat"))
sys.path.insert(0, HERE)

from compare import start_server  # noqa: E402
from runners import player_command, player_environment  # noqa: E402


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_frames(player, url, frames, timeout):
    """Processor seconds of one run of `frames` frames."""
    env, home = player_environment()
    try:
        before = children_cpu()
        subprocess.run(player_command(player, url, ["--frames", str(frames)]), env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout, check=False)
        return children_cpu() - before
    finally:
        shutil.rmtree(home, ignore_errors=True)


def run_rate(player, url, seconds):
    """The median frame rate of the page's one-second windows."""
    env, home = player_environment()
    rates = []
    try:
        proc = subprocess.Popen(player_command(player, url), env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        end = time.monotonic() + seconds
        try:
            for line in proc.stdout:
                if line.startswith("BENCH step"):
                    fields = dict(f.split("=", 1) for f in line.split()[2:] if "=" in f)
                    rates.append(float(fields.get("fps", "nan")))
                if time.monotonic() > end:
                    break
        finally:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return statistics.median(rates) if rates else float("nan")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--page", required=True, help="file below pages/ with its query")
    p.add_argument("--count", type=int, required=True)
    p.add_argument("--engines", default=os.path.join(HERE, "..", "..", "build", "release", "bench-engines",
                                                     "node_modules"))
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--frames", type=int, default=240)
    p.add_argument("--short", type=int, default=60)
    p.add_argument("--seconds", type=float, default=0, help="also measure the frame rate this long (0: not)")
    p.add_argument("builds", nargs="+", help="name=path of a vorel-player")
    args = p.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    if not os.path.isdir(args.engines):
        sys.exit(f"frame_cost.py: no engines at {args.engines} (--engines <node_modules>)")
    server = start_server(os.path.realpath(args.engines))
    port = server.server_address[1]
    sep = "&" if "?" in args.page else "?"
    url = f"http://127.0.0.1:{port}/{args.page}{sep}start={args.count}&fixed=1"
    timeout = 300
    results = {name: [] for name, _ in builds}
    for round_index in range(args.rounds):
        for name, player in builds:
            long_run = run_frames(player, url, args.frames, timeout)
            short_run = run_frames(player, url, args.short, timeout)
            per_frame = (long_run - short_run) / (args.frames - args.short) * 1000
            rate = run_rate(player, url, args.seconds) if args.seconds > 0 else float("nan")
            load = open("/proc/loadavg").read().split()[0]
            results[name].append((per_frame, rate))
            print(f"round {round_index + 1} {name}: {per_frame:.1f} ms/frame, {rate:.1f} fps (load {load})",
                  flush=True)
    for name, rows in results.items():
        costs = " / ".join(f"{c:.1f}" for c, _ in rows)
        rates = " / ".join(f"{r:.1f}" for _, r in rows)
        print(f"{name}: {costs} ms per frame; {rates} fps")
    server.shutdown()


if __name__ == "__main__":
    main()
