"""Headless Chromium driven over its DevTools pipe (--remote-debugging-pipe):
console lines as the page logs them, and the picture of the view. The
standard library only."""
import fcntl
import json
import os
import subprocess
import threading


class DevToolsError(Exception):
    pass


class Browser:
    """One Chromium process; commands go down fd 3, answers and events come
    back on fd 4, each message JSON ended by a NUL byte."""

    def __init__(self, argv, env=None):
        to_child_r, to_child_w = os.pipe()
        from_child_r, from_child_w = os.pipe()
        # Above 4, so that placing them at 3 and 4 in the child never
        # overwrites one with the other.
        high_r = fcntl.fcntl(to_child_r, fcntl.F_DUPFD_CLOEXEC, 10)
        high_w = fcntl.fcntl(from_child_w, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(to_child_r)
        os.close(from_child_w)

        def place_pipes():
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)

        self.proc = subprocess.Popen(argv + ["--remote-debugging-pipe"], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, close_fds=False,
                                     preexec_fn=place_pipes, start_new_session=True)
        os.close(high_r)
        os.close(high_w)
        self.out = os.fdopen(to_child_w, "wb", buffering=0)
        self.inp = os.fdopen(from_child_r, "rb", buffering=0)
        self.next_id = 0
        self.answers = {}
        self.events = []  # (sessionId, method, params)
        self.changed = threading.Condition()
        self.closed = False
        self.stderr_tail = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._drain_stderr, daemon=True).start()

    def _drain_stderr(self):
        for raw in self.proc.stderr:
            self.stderr_tail = (self.stderr_tail + [raw.decode("utf-8", "replace").rstrip()])[-20:]

    def _read(self):
        pending = b""
        while True:
            try:
                part = self.inp.read(65536)
            except (OSError, ValueError):  # closed by close()
                part = b""
            if not part:
                break
            pending += part
            while b"\0" in pending:
                raw, pending = pending.split(b"\0", 1)
                try:
                    message = json.loads(raw)
                except ValueError:
                    continue
                with self.changed:
                    if "id" in message:
                        self.answers[message["id"]] = message
                    else:
                        self.events.append((message.get("sessionId"), message.get("method"),
                                            message.get("params", {})))
                    self.changed.notify_all()
        with self.changed:
            self.closed = True
            self.changed.notify_all()

    def call(self, method, params=None, session=None, timeout=60):
        with self.changed:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        try:
            self.out.write(json.dumps(message).encode() + b"\0")
        except OSError as e:
            raise DevToolsError(f"{method}: Chromium is gone ({e})")
        with self.changed:
            if not self.changed.wait_for(lambda: ident in self.answers or self.closed, timeout):
                raise DevToolsError(f"{method}: no answer in {timeout} s")
            if ident not in self.answers:
                raise DevToolsError(f"{method}: Chromium closed its pipe; " + " | ".join(self.stderr_tail[-3:]))
            answer = self.answers.pop(ident)
        if "error" in answer:
            raise DevToolsError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    def wait_event(self, predicate, timeout):
        """Waits until predicate(events) holds; False when the time is up
        or Chromium has gone."""
        with self.changed:
            return self.changed.wait_for(lambda: predicate(self.events) or self.closed, timeout) \
                and predicate(self.events)

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except DevToolsError:
            pass
        for f in (self.out, self.inp):
            try:
                f.close()
            except OSError:
                pass


def console_text(args):
    """One console call's arguments as the console shows them, joined by
    spaces (pages log single strings; numbers and others read as in JS)."""
    words = []
    for arg in args:
        kind = arg.get("type")
        if kind == "string":
            words.append(arg.get("value", ""))
        elif kind == "undefined":
            words.append("undefined")
        elif arg.get("subtype") == "null":
            words.append("null")
        elif kind == "boolean":
            words.append("true" if arg.get("value") else "false")
        elif "unserializableValue" in arg:
            words.append(arg["unserializableValue"])
        elif "description" in arg:
            words.append(arg["description"])
        else:
            words.append(json.dumps(arg.get("value")))
    return " ".join(words)
