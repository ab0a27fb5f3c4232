"""How the side-by-side tools start vorel-player and headless Chromium.

Shared by the corpus (tests/compat/run.py) and the benchmark
(bench/compare/compare.py): the same flags, the same fresh data folders,
the same way of ending a runner's whole process tree.
"""
import os
import signal
import subprocess
import tempfile


def chromium_command(chromium, profile, size, extra=()):
    """Headless Chromium on software GL (SwiftShader) with a fresh profile,
    nothing running in the background, and a window of `size` (w, h)."""
    return [chromium, "--headless=new", "--no-sandbox", "--disable-gpu",
            "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-extensions",
            "--hide-scrollbars", "--mute-audio", "--user-data-dir=" + profile,
            # A game plays its sounds when it likes; the runtime asks no gesture.
            "--autoplay-policy=no-user-gesture-required",
            f"--window-size={size[0]},{size[1]}", *extra]


def player_command(player, url, extra=()):
    """vorel-player headless, echoing the page's console on standard output."""
    return [player, "--headless", "--console", *extra, url]


def player_environment(base=None):
    """The environment for one player run: the caller's (fonts, locale, time
    zone and sanitizer settings pass through) with a data root of its own, so
    no run sees another's storage, cookies or cache. Returns (env, folder);
    the caller removes the folder."""
    env = dict(os.environ if base is None else base)
    env.setdefault("ALSOFT_DRIVERS", "null")
    home = tempfile.mkdtemp(prefix="vorel-side-by-side-")
    env["VOREL_HOME"] = home
    return env, home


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


def stop_process_tree(proc, grace=5):
    """Ends a runner started with start_new_session=True: its process group
    gets SIGTERM (the player writes its screenshot then), then any process of
    its tree still there after `grace` seconds gets SIGKILL."""
    pids = process_tree(proc.pid)
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        pass
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait()
