"""Routes of the net pages: the answers a game's servers give (cache headers,
cookies, encodings, slow answers, echoes, WebSocket)."""
import gzip
import socket
import struct
import threading
import time
import zlib

from server import Reply, WebSocket

# The cache headers of /api/match?mode=..., as game servers send them.
PAST = "Thu, 01 Jan 1970 00:00:00 GMT"
MATCH_MODES = {
    "no-store": [("Cache-Control", "no-store")],
    "none": [],
    "no-cache": [("Cache-Control", "no-cache")],
    "max-age-0": [("Cache-Control", "max-age=0")],
    "must-revalidate": [("Cache-Control", "must-revalidate")],
    "expires-past": [("Expires", PAST)],
    "fresh": [("Cache-Control", "max-age=600")],
}


def match(request):
    """A match state that moves on with every request the server sees:
    "state N" for the Nth. mode=etag-changing sends a new ETag each time;
    etag-stable and last-modified keep one version and answer a matching
    revalidation 304."""
    mode = request.query.get("mode", "none")
    n = request.count("match:" + mode)
    if mode == "etag-changing":
        return Reply(f"state {n}", headers=[("ETag", f'"v{n}"')])
    if mode == "etag-stable":
        if request.headers.get("If-None-Match") == '"same"':
            return Reply(status=304, headers=[("ETag", '"same"'), ("Cache-Control", "no-cache")])
        return Reply(f"state {n}", headers=[("ETag", '"same"'), ("Cache-Control", "no-cache")])
    if mode == "last-modified":
        stamp = "Mon, 01 Jun 2020 10:00:00 GMT"
        if request.headers.get("If-Modified-Since") == stamp:
            return Reply(status=304, headers=[("Last-Modified", stamp), ("Cache-Control", "no-cache")])
        return Reply(f"state {n}", headers=[("Last-Modified", stamp), ("Cache-Control", "no-cache")])
    return Reply(f"state {n}", headers=MATCH_MODES.get(mode, []))


def hits(request):
    """How many requests /api/match?mode=<key> has seen."""
    return Reply(str(request.hits("match:" + request.query.get("key", ""))),
                 headers=[("Cache-Control", "no-store")])


def whoami(request):
    """The X-Player header the request carried, a moment later (requests
    of several players overlap)."""
    return Reply("player " + (request.headers.get("X-Player") or "(none)"), delay=0.2)


def login(request):
    """Signs in: a session cookie, an HttpOnly one, one for /api/area only."""
    return Reply("signed in", headers=[
        ("Set-Cookie", "session=s1; Path=/"),
        ("Set-Cookie", "secret=h1; Path=/; HttpOnly"),
        ("Set-Cookie", "scoped=p1; Path=/api/area"),
        ("Cache-Control", "no-store")])


def logout(request):
    return Reply("signed out", headers=[("Set-Cookie", "session=; Path=/; Max-Age=0"),
                                        ("Cache-Control", "no-store")])


def cookies(request):
    """The cookies the request carried, by name."""
    sent = sorted(c.strip() for c in (request.headers.get("Cookie") or "").split(";") if c.strip())
    return Reply("cookies " + ("; ".join(sent) or "(none)"), headers=[("Cache-Control", "no-store")])


def area(request):
    return cookies(request)


def encoded(request):
    """A body sent compressed: ?kind=gzip or deflate (zlib stream)."""
    kind = request.query.get("kind", "gzip")
    text = ("compressed " + kind + " ") * 40
    body = gzip.compress(text.encode()) if kind == "gzip" else zlib.compress(text.encode())
    return Reply(body, headers=[("Content-Encoding", kind), ("Cache-Control", "no-store")])


def accepts(request):
    """Which of gzip and deflate the request said it accepts."""
    said = [e.split(";")[0].strip().lower() for e in (request.headers.get("Accept-Encoding") or "").split(",")]
    return Reply(" ".join(f"{k}:{'yes' if k in said else 'no'}" for k in ("gzip", "deflate")),
                 headers=[("Cache-Control", "no-store")])


def echo(request):
    """The request's method and body: its length and bytes in hex."""
    return Reply(f"{request.method} {len(request.body)} bytes: {request.body.hex()}",
                 headers=[("Cache-Control", "no-store")])


def status(request):
    """An answer of the status asked (?code=N), its body a small JSON
    object, with a header of the game's own."""
    code = int(request.query.get("code", "200"))
    body = '{"code":%d,"method":"%s"}' % (code, request.method)
    return Reply(body, status=code, headers=[("Content-Type", "application/json"), ("X-Game-Version", "7"),
                                             ("Cache-Control", "no-store")])


def slow(request):
    """An answer after ?seconds=N (a server under load)."""
    return Reply("late answer", headers=[("Cache-Control", "no-store")],
                 delay=min(float(request.query.get("seconds", "1")), 10.0))


def moved(request):
    """A redirect (?code=301|302|307|308) to the match state of ?mode."""
    code = int(request.query.get("code", "302"))
    return Reply("", status=code, headers=[("Location", "match?mode=" + request.query.get("mode", "no-store")),
                                           ("Cache-Control", "no-store")])


def hang_up(request):
    """Closes the connection without an answer (a server that went away)."""
    request.handler.close_connection = True
    return None


def socket_echo(request):
    """A game's socket server: answers each message with "echo " and the
    text, or the bytes reversed; "bye" makes it close with 4000 "done"."""
    answer_messages(request.websocket())


def socket_protocols(request):
    """socket-echo that speaks only the sub-protocols of ?offer=a,b."""
    answer_messages(request.websocket(offer=[p for p in request.query.get("offer", "").split(",") if p]))


def answer_messages(ws):
    if ws is None:
        return None
    while True:
        opcode, payload = ws.receive()
        if opcode is None or opcode == ws.CLOSE:
            return None
        if opcode == ws.TEXT:
            text = payload.decode("utf-8", "replace")
            if text == "bye":
                ws.close(4000, "done")
                ws.receive()  # the peer's answer to the close
                return None
            ws.send("echo " + text)
        else:
            ws.send(payload[::-1], ws.BINARY)


# What a broken server sends (?kind=...).
VIOLATIONS = {
    "masked": WebSocket.frame(b"hello", 0x1, masked=True),
    "bad-utf8": WebSocket.frame(b"caf\xc3(", 0x1),
    "reserved-bits": WebSocket.frame(b"hello", 0x1, first=0x80 | 0x40),
    "unknown-opcode": WebSocket.frame(b"hello", 0x3),
    "big-ping": WebSocket.frame(b"p" * 200, 0x9),
    "stray-continuation": WebSocket.frame(b"hello", 0x0),
    "close-999": WebSocket.frame((999).to_bytes(2, "big") + b"odd", 0x8),
}


def socket_violation(request):
    """A broken server: sends "ready" and, once the client answers, the
    frame of ?kind; then it keeps the connection (answering nothing) until
    the client goes."""
    ws = request.websocket()
    if ws is None:
        return None
    ws.send("ready")
    if ws.receive()[0] != ws.TEXT:
        return None
    ws.send_raw(VIOLATIONS[request.query.get("kind", "masked")])
    ws.closing = True  # the client's close gets no answer
    while ws.receive()[0] is not None:
        pass
    return None


def socket_ping_flood(request):
    """A server that floods pings; once the client's close arrives it
    floods some more, never answering the close, then drops the connection
    (after 300,000 pings at the most). With ?deaf=N it reads nothing and
    drops the connection after N thousand pings."""
    ws = request.websocket()
    if ws is None:
        return None
    ws.closing = True  # the client's close gets no answer
    close_seen = threading.Event()
    if request.query.get("deaf"):
        # Reads nothing: the client's answers pile up; drops after a flood.
        pings = ws.frame(b"are you there", ws.PING) * 1000
        for _ in range(int(request.query.get("deaf"))):
            try:
                ws.conn.sendall(pings)
            except OSError:
                break
        ws.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        ws.conn.close()
        return None

    def watch():
        while True:
            opcode, _ = ws.receive()
            if opcode is None or opcode == ws.CLOSE:
                close_seen.set()
                return

    threading.Thread(target=watch, daemon=True).start()
    pings = ws.frame(b"are you there", ws.PING) * 50
    after_close = 0
    sent = 0
    while after_close < 2000 and sent < 300000:
        sent += 50
        try:
            ws.conn.sendall(pings)
        except OSError:
            break
        if close_seen.is_set():
            after_close += 50
    ws.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    ws.conn.close()
    return None


def socket_burst(request):
    """A match server that sends ?count=N small messages at once (a round's
    state), then closes with 1000 "round over" three seconds later."""
    ws = request.websocket()
    if ws is None:
        return None
    count = min(int(request.query.get("count", "1025")), 100000)
    frames = b"".join(ws.frame(("m%d" % i).encode(), ws.TEXT) for i in range(count))
    ws.send_raw(frames)
    time.sleep(3)
    ws.close(1000, "round over")
    ws.receive()  # the peer's answer to the close
    return None


ROUTES = {
    "socket-burst": socket_burst,
    "socket-protocols": socket_protocols,
    "socket-violation": socket_violation,
    "socket-ping-flood": socket_ping_flood,
    "moved": moved,
    "slow": slow,
    "status": status,
    "hang-up": hang_up,
    "socket-echo": socket_echo,
    "match": match,
    "hits": hits,
    "whoami": whoami,
    "login": login,
    "logout": logout,
    "cookies": cookies,
    "area": area,
    "encoded": encoded,
    "accepts": accepts,
    "echo": echo,
}
