#!/usr/bin/python3
"""The corpus's local server: serves tests/compat/pages/ on 127.0.0.1 and
answers the routes under /api/<name> that pages need a server's behaviour
for (cache headers, cookies, encodings, slow answers, WebSocket).

Routes live in tests/compat/routes/<topic>.py: each module holds a table
ROUTES = {name: handler}. A handler takes a Request and returns a Reply
(or calls request.websocket() and talks over it). Every run of a page gets
a server of its own, so what a route counts or keeps (request.state) starts
empty for each runner.

    python3 tests/compat/server.py [--port N]   # serve until Ctrl+C
"""
import argparse
import base64
import functools
import hashlib
import http.server
import importlib.util
import os
import socket
import struct
import sys
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
ROUTES_DIR = os.path.join(HERE, "routes")


class Reply:
    def __init__(self, body=b"", status=200, headers=None, delay=0.0):
        self.body = body.encode("utf-8") if isinstance(body, str) else bytes(body)
        self.status = status
        # A list of (name, value): a name may come more than once (Set-Cookie).
        self.headers = list(headers or [])
        self.delay = delay  # seconds before the answer is sent (a slow server)


class Request:
    def __init__(self, handler, state, lock):
        self.handler = handler
        self.method = handler.command
        parts = urllib.parse.urlsplit(handler.path)
        self.path = parts.path
        self.query = dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
        self.headers = handler.headers
        self.state = state  # what the routes keep for this run of a page
        self.lock = lock  # held while a route changes state
        length = int(handler.headers.get("Content-Length") or 0)
        self.body = handler.rfile.read(length) if length > 0 else b""

    def count(self, key):
        """Counts one more request under key; returns the new count."""
        with self.lock:
            hits = self.state.setdefault("hits", {})
            hits[key] = hits.get(key, 0) + 1
            return hits[key]

    def hits(self, key):
        with self.lock:
            return self.state.get("hits", {}).get(key, 0)

    def websocket(self, offer=None):
        """Answers the upgrade; returns a WebSocket, or None when the
        request is not a WebSocket handshake (a 400 has been sent). The
        sub-protocol chosen is the first one asked for, or with offer (a
        list) the first asked for that is offered (none when none is)."""
        key = self.headers.get("Sec-WebSocket-Key")
        if not key or "websocket" not in (self.headers.get("Upgrade") or "").lower():
            self.handler.send_error(400, "not a WebSocket handshake")
            return None
        accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")
                                               .encode()).digest()).decode()
        h = self.handler
        h.send_response(101, "Switching Protocols")
        h.send_header("Upgrade", "websocket")
        h.send_header("Connection", "Upgrade")
        h.send_header("Sec-WebSocket-Accept", accept)
        protocols = [p.strip() for p in (self.headers.get("Sec-WebSocket-Protocol") or "").split(",") if p.strip()]
        if offer is not None:
            protocols = [p for p in protocols if p in offer]
        if protocols:
            h.send_header("Sec-WebSocket-Protocol", protocols[0])
        h.end_headers()
        h.wfile.flush()
        h.close_connection = True
        return WebSocket(h.connection)


class WebSocket:
    """The server's side of one socket: whole messages in and out."""
    TEXT, BINARY, CLOSE, PING, PONG = 1, 2, 8, 9, 10

    def __init__(self, conn):
        self.conn = conn
        self.conn.settimeout(60)
        self.closing = False  # this side sent its close frame

    def _read_exact(self, n):
        data = b""
        while len(data) < n:
            part = self.conn.recv(n - len(data))
            if not part:
                raise ConnectionError("socket closed")
            data += part
        return data

    def receive(self):
        """(opcode, payload) of the next whole message; (CLOSE, payload) at
        the peer's close (answered), (None, b"") when the connection ends."""
        message, first_op = b"", None
        try:
            while True:
                b0, b1 = self._read_exact(2)
                op, fin = b0 & 15, b0 & 128
                length = b1 & 127
                if length == 126:
                    length = struct.unpack(">H", self._read_exact(2))[0]
                elif length == 127:
                    length = struct.unpack(">Q", self._read_exact(8))[0]
                mask = self._read_exact(4) if b1 & 128 else b"\0\0\0\0"
                payload = bytes(c ^ mask[i % 4] for i, c in enumerate(self._read_exact(length)))
                if op == self.PING:
                    self.send(payload, self.PONG)
                    continue
                if op == self.PONG:
                    continue
                if op == self.CLOSE:
                    if not self.closing:  # the peer began: answer with its code
                        self.send(payload[:2], self.CLOSE)
                        self.closing = True
                    return self.CLOSE, payload
                if op != 0:
                    first_op = op
                message += payload
                if fin:
                    return first_op, message
        except (OSError, ConnectionError):
            return None, b""

    @staticmethod
    def frame(payload, opcode, first=128, masked=False):
        """One frame of a whole message: first holds FIN and the reserved
        bits; masked masks it, as only clients may (a broken server)."""
        n = len(payload)
        head = bytes([first | opcode])
        mask = 128 if masked else 0
        if n < 126:
            head += bytes([mask | n])
        elif n < 65536:
            head += bytes([mask | 126]) + struct.pack(">H", n)
        else:
            head += bytes([mask | 127]) + struct.pack(">Q", n)
        if masked:
            key = b"\x01\x02\x03\x04"
            payload = key + bytes(c ^ key[i % 4] for i, c in enumerate(payload))
        return head + payload

    def send(self, payload, opcode=None):
        if isinstance(payload, str):
            payload = payload.encode("utf-8")
            opcode = opcode or self.TEXT
        self.send_raw(self.frame(payload, opcode or self.BINARY))

    def send_raw(self, frames):
        """Frames made with frame(), written in one go (a burst)."""
        try:
            self.conn.sendall(frames)
        except OSError:
            pass

    def close(self, code=1000, reason=""):
        """Sends the close frame; receive() then reads the peer's answer."""
        if not self.closing:
            self.closing = True
            self.send(struct.pack(">H", code) + reason.encode("utf-8"), self.CLOSE)


def load_routes():
    """Every routes/<topic>.py's ROUTES, in one table."""
    routes = {}
    if not os.path.isdir(ROUTES_DIR):
        return routes
    for name in sorted(os.listdir(ROUTES_DIR)):
        if not name.endswith(".py") or name.startswith("_"):
            continue
        spec = importlib.util.spec_from_file_location("compat_routes_" + name[:-3], os.path.join(ROUTES_DIR, name))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for route, handler in getattr(module, "ROUTES", {}).items():
            if route in routes:
                raise ValueError(f"route /api/{route} is defined twice (routes/{name})")
            routes[route] = handler
    return routes


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes = {}

    def log_message(self, *args):
        pass

    def end_headers(self):
        # Pages and their assets always come fresh: no runner keeps them.
        if not self.path.startswith("/api/"):
            self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def _route(self):
        if not self.path.startswith("/api/"):
            return False
        name = urllib.parse.urlsplit(self.path).path[len("/api/"):].split("/", 1)[0]
        handler = self.routes.get(name)
        request = Request(self, self.server.state, self.server.lock)
        if handler is None:
            self._send(Reply(f"no route /api/{name}", 404, [("Content-Type", "text/plain")]))
            return True
        reply = handler(request)
        if reply is not None:
            if reply.delay:
                threading.Event().wait(reply.delay)
            self._send(reply)
        return True

    def _send(self, reply):
        self.send_response(reply.status)
        names = {n.lower() for n, _ in reply.headers}
        for name, value in reply.headers:
            self.send_header(name, value)
        if "content-type" not in names:
            self.send_header("Content-Type", "text/plain; charset=utf-8")
        if "content-length" not in names and reply.status not in (204, 304):
            self.send_header("Content-Length", str(len(reply.body)))
        # Scripts on these pages read the answers; the corpus has one origin,
        # but a page may also be opened from elsewhere while it is written.
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        if self.command != "HEAD" and reply.status not in (204, 304):
            self.wfile.write(reply.body)

    def do_GET(self):
        if not self._route():
            super().do_GET()

    def do_HEAD(self):
        if not self._route():
            super().do_HEAD()

    def do_POST(self):
        if not self._route():
            self.send_error(405)

    do_PUT = do_DELETE = do_OPTIONS = do_PATCH = do_POST


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, routes):
        handler = type("PageHandler", (Handler,), {"routes": routes})
        super().__init__(("127.0.0.1", 0), functools.partial(handler, directory=PAGES))
        self.state = {}
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)

    def handle_error(self, request, client_address):
        # A runner that gave up on a request (a time-out, an abort, its end)
        # closes the connection under the answer: nothing to report.
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)

    @property
    def port(self):
        return self.server_address[1]

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.shutdown()
        self.server_close()


def start(routes=None):
    """A server of its own on a free port, running on a thread."""
    return Server(load_routes() if routes is None else routes).start()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=0)
    args = p.parse_args()
    server = Server(load_routes())
    if args.port:
        server.server_close()
        server.server_address = ("127.0.0.1", args.port)
        server.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.server_bind()
        server.server_activate()
    print(f"serving {PAGES} at http://127.0.0.1:{server.port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
