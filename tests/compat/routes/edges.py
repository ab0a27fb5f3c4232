"""Answers at the edges of what games receive: empty bodies."""
from server import Reply


def empty_answer(request):
    """An empty body with the status asked (?code=200|204|404), typed as
    ?type says (json, text, none)."""
    code = int(request.query.get("code", "200"))
    kind = request.query.get("type", "text")
    headers = [("Cache-Control", "no-store")]
    if kind == "json":
        headers.append(("Content-Type", "application/json"))
    elif kind == "none":
        headers.append(("Content-Type", ""))
    return Reply(b"", status=code, headers=headers)


ROUTES = {"empty-answer": empty_answer}
