"""Routes of the dom pages: scripts that arrive late, and a page served
under a path of its own whose query-only addresses name its other answers."""
import os

from server import Reply

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..", "pages", "dom", "assets")


def script(request):
    """A script that records its ?name in window.ran, sent after ?delay
    seconds (a slow CDN): scripts asked for in one order arrive in another."""
    name = request.query.get("name", "")
    if not name.isidentifier():
        return Reply("bad name", 400)
    return Reply(f'window.ran.push("{name}");', headers=[("Content-Type", "text/javascript"),
                                                          ("Cache-Control", "no-store")],
                 delay=min(float(request.query.get("delay", "0")), 5.0))


def levels(request):
    """A level page at /api/levels/world/page.html (any other path is not
    found). Its query-only addresses name its other answers: ?only=text a
    text, ?only=image a picture, ?only=script a script; any other query
    the page itself."""
    if request.path != "/api/levels/world/page.html":
        return Reply("no such level", 404, headers=[("Cache-Control", "no-store")])
    only = request.query.get("only", "")
    if only == "text":
        return Reply("text of the page's own query", headers=[("Cache-Control", "no-store")])
    if only == "script":
        return Reply('window.ran.push("query script");', headers=[("Content-Type", "text/javascript"),
                                                                   ("Cache-Control", "no-store")])
    if only == "image":
        with open(os.path.join(ASSETS, "..", "coin.png"), "rb") as f:
            return Reply(f.read(), headers=[("Content-Type", "image/png"), ("Cache-Control", "no-store")])
    with open(os.path.join(ASSETS, "level_page.html"), "rb") as f:
        return Reply(f.read(), headers=[("Content-Type", "text/html; charset=utf-8"), ("Cache-Control", "no-store")])


def picture(request):
    """The coin picture, sent after ?delay seconds (a slow image host)."""
    with open(os.path.join(ASSETS, "..", "coin.png"), "rb") as f:
        return Reply(f.read(), headers=[("Content-Type", "image/png"), ("Cache-Control", "no-store")],
                     delay=min(float(request.query.get("delay", "0")), 5.0))


ROUTES = {
    "script": script,
    "levels": levels,
    "picture": picture,
}
