"""Routes of the net pages on what the HTTP cache may answer: addresses
that differ in one character, answers chosen by a request header (Vary),
a server that sends headers named like a cache's own, an answer that turns
into an error page, a header sent twice."""

from server import Reply


def cache_echo(request):
    """The address asked for, kept for ten minutes; counted per address."""
    target = request.handler.path
    n = request.count("echo:" + target)
    return Reply(f"{target} #{n}", headers=[("Cache-Control", "max-age=600")])


def cache_language(request):
    """An answer chosen by Accept-Language (?star=1: by anything, Vary: *)."""
    star = request.query.get("star") == "1"
    n = request.count("language:" + ("star" if star else "plain"))
    language = request.headers.get("Accept-Language") or "(none)"
    return Reply(f"language {language} #{n}",
                 headers=[("Cache-Control", "max-age=600"), ("Vary", "*" if star else "Accept-Language")])


def cache_forged(request):
    """A no-store answer with headers named like a cache's own fields."""
    n = request.count("forged")
    return Reply(f"answer {n}", headers=[("Cache-Control", "no-store"), ("Vorel-Response-Code", "301"),
                                         ("Location", "elsewhere"), ("Vorel-Save-Time", "99999999999"),
                                         ("Vorel-Response-Time", "99999999999")])


def cache_state(request):
    """A state kept with its ETag, checked on every use (no-cache); after
    /api/cache-break?code=N the server answers N with an error page."""
    request.count("state")
    with request.lock:
        code = request.state.get("break", 200)
    if code != 200:
        return Reply(f"error page {code}", status=code, headers=[("Content-Type", "text/plain")])
    headers = [("ETag", '"good"'), ("Cache-Control", "no-cache")]
    if request.headers.get("If-None-Match") == '"good"':
        return Reply(status=304, headers=headers)
    return Reply("good body", headers=headers)


def cache_break(request):
    with request.lock:
        request.state["break"] = int(request.query.get("code", "200"))
    return Reply("ok", headers=[("Cache-Control", "no-store")])


def cache_hits(request):
    """How many requests a key has counted."""
    return Reply(str(request.hits(request.query.get("key", ""))), headers=[("Cache-Control", "no-store")])


def two_headers(request):
    """A header sent twice, another in two letter cases; kept ten minutes."""
    n = request.count("two")
    return Reply(f"twice #{n}", headers=[("X-Two", "one"), ("X-Two", "two"), ("X-Case", "upper"),
                                         ("x-case", "lower"), ("Cache-Control", "max-age=600")])


ROUTES = {
    "cache-echo": cache_echo,
    "cache-language": cache_language,
    "cache-forged": cache_forged,
    "cache-state": cache_state,
    "cache-break": cache_break,
    "cache-hits": cache_hits,
    "two-headers": two_headers,
}
