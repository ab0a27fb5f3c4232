"""Routes of pages that check what a server receives and how long an
answer stays fresh: the request headers as they arrived, answers fresh
for a second or two, a picture that comes slowly, a handshake refused."""
import json
import os

from server import Reply

HERE = os.path.dirname(os.path.abspath(__file__))


def received(request):
    """The request as the server saw it: its method, every Content-Type
    header it carried (a request must carry one at most), the value of each
    header the page named in ?names=a,b (any case), and its body."""
    names = [n for n in request.query.get("names", "").split(",") if n]
    seen = {
        "method": request.method,
        "contentTypes": request.headers.get_all("Content-Type") or [],
        "named": {n: request.headers.get_all(n) or [] for n in names},
        "body": request.body.decode("utf-8", "replace"),
    }
    return Reply(json.dumps(seen, sort_keys=True), headers=[("Content-Type", "application/json"),
                                                            ("Cache-Control", "no-store")])


def fresh_for(request):
    """"version N" for the Nth request of ?key=, fresh for ?seconds= (max-age)."""
    key = request.query.get("key", "")
    n = request.count("fresh-for:" + key)
    return Reply(f"version {n}", headers=[("Cache-Control", "max-age=" + request.query.get("seconds", "1"))])


def slow_picture(request):
    """The corpus's tiles picture, after ?ms= milliseconds, counted under ?key=."""
    request.count("slow-picture:" + request.query.get("key", ""))
    with open(os.path.join(HERE, "..", "pages", "net", "assets", "tiles.png"), "rb") as f:
        body = f.read()
    delay = min(float(request.query.get("ms", "300")), 5000) / 1000
    return Reply(body, headers=[("Content-Type", "image/png"), ("Cache-Control", "no-store")], delay=delay)


def refused_socket(request):
    """A WebSocket handshake the server answers with 403."""
    return Reply("no sockets here", status=403)


ROUTES = {
    "received": received,
    "fresh-for": fresh_for,
    "slow-picture": slow_picture,
    "refused-socket": refused_socket,
}
