"""Routes of the net pages: the answers a game's servers give (cache headers,
cookies, encodings, slow answers, echoes, WebSocket)."""
import gzip
import time
import zlib

from server import Reply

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
    ws = request.websocket()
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
