"""The publisher API's welfare and community calls: the welfare page, the
game's activities, gift packs and their codes, server openings, strategy
articles, and the comment boards with their threads, posts and likes.

Comments, likes and received packs live in memory for the life of the
stand-in, so a comment posted is listed by the next fetch.
"""

import threading
import zlib

_lock = threading.Lock()
_next_id = [100]
_comments = []      # every review and reply: dicts with "pid" 0 for reviews
_likes = set()      # (username, comment id)
_received = set()   # (username, card id)

PAGE_SIZE = 10


def add_arguments(parser):
    group = parser.add_argument_group("welfare and community")
    group.add_argument("--welfare-vip-rows", type=int, default=3, help="rows of the VIP table the welfare page answers")
    group.add_argument("--welfare-text-lines", type=int, default=5, help="lines of the welfare text")
    group.add_argument("--activities", type=int, default=3, help="how many activities the game has")
    group.add_argument("--servers", type=int, default=12, help="how many server openings the list has")
    group.add_argument("--servers-auto", action="store_true", help="server openings are dynamic")
    group.add_argument("--articles", type=int, default=2, help="how many strategy articles the game has")
    group.add_argument("--comments-refuse", action="store_true", help="refuse every comment list (status 0)")
    group.add_argument("--comments-gold", type=int, default=0,
                       help="the reward level (gold coins: ten times it) of every review posted; 0: none")


def _page(rows, form):
    try:
        page = max(1, int(form.get("pagecode", "1")))
    except ValueError:
        page = 1
    total = max(1, (len(rows) + PAGE_SIZE - 1) // PAGE_SIZE)
    return {"lists": rows[(page - 1) * PAGE_SIZE:page * PAGE_SIZE], "now_page": page, "total_page": total}


def welfare(config, form):
    vip = [{"item1": "VIP%d" % i, "item2": "%d元" % (i * 100)} for i in range(1, config.welfare_vip_rows + 1)]
    text = "\n".join("福利说明第%d条" % i for i in range(1, config.welfare_text_lines + 1))
    return {"a": 1, "b": "ok", "c": {"fanli": "单日充值满100元返利10%", "vipList": vip, "box_content": "  " + text + "\n"}}


def activities(config, form):
    rows = [{"flag": "火热", "flag_color": "#FF5A5A", "post_title": "活动%d" % i, "post_date": "2026-12-%02d" % i,
             "pic1": config.pictures + "activity-%d.png" % i, "openurl": "http://127.0.0.1:1/activity/%d" % i} for i in range(1, config.activities + 1)]
    return _page(rows, form)


def gifts(config, form):
    user = form.get("username", "")
    kind = form.get("lx", "0")
    packs = []
    for i in range(1, 4):
        card = "%s%d" % (kind, i)
        got = (user, card) in _received
        packs.append({"id": card, "name": "礼包%s" % card, "status": 1 if got else 0, "code": "CODE-%s" % card if got else "",
                      "card_context": "金币x%d" % (i * 100), "end_time": "2027-01-01", "excerpt": "新手礼包%d" % i})
    return packs


def receive(config, form):
    card = form.get("cardid", "")
    with _lock:
        key = (form.get("username", ""), card)
        if key in _received:
            return {"a": 0, "b": "已领取过该礼包"}
        _received.add(key)
    return {"a": 1, "b": "领取成功"}


def servers(config, form):
    rows = [{"servername": "%d区" % i, "day": "12-%02d" % (i % 28 + 1), "hour": "10:00", "status": 1 if i % 2 else 0}
            for i in range(1, config.servers + 1)]
    reply = _page(rows, form)
    reply["auto"] = bool(config.servers_auto)
    return reply


def articles(config, form):
    rows = [{"post_title": "攻略%d" % i, "post_date": "2026-11-%02d" % i,
             "pic1": config.pictures + "article-%d.png" % i,
             "openurl": "http://127.0.0.1:1/article/%d" % i} for i in range(1, config.articles + 1)]
    return _page(rows, form)


def _shown(comment, user):
    shown = dict(comment)
    shown["isgood"] = 1 if (user, comment["id"]) in _likes else 0
    shown.pop("pid", None)
    return shown


def comments(config, form):
    if config.comments_refuse:
        return {"a": 0, "b": "评论暂不可用"}
    user = form.get("username", "")
    with _lock:
        rows = [c for c in _comments if c["pid"] == 0]
        if form.get("px", "1") == "1":
            rows.sort(key=lambda c: (-c["good"], -c["id"]))
        else:
            rows.sort(key=lambda c: -c["id"])
        page = _page([_shown(c, user) for c in rows], form)
    return {"a": 1, "b": "ok", "c": page}


def replies(config, form):
    user = form.get("username", "")
    try:
        parent = int(form.get("comments_id", "0"))
    except ValueError:
        parent = -1
    with _lock:
        rows = [_shown(c, user) for c in _comments if c["pid"] == parent and parent > 0]
        page = _page(rows, form)
    return {"a": 1, "b": "ok", "c": page}


def commit(config, form):
    content = form.get("content", "")
    if not content.strip():
        return {"a": 0, "b": "评论内容不能为空"}
    try:
        parent = int(form.get("pid", "0") or "0")
    except ValueError:
        return {"a": 0, "b": "参数错误"}
    user = form.get("username", "")
    with _lock:
        if parent and not any(c["id"] == parent for c in _comments):
            return {"a": 0, "b": "评论不存在"}
        _next_id[0] += 1
        _comments.append({"id": _next_id[0], "pid": parent, "full_name": user, "content": content,
                          "createtime": "刚刚", "plpic": "", "number_reply": 0, "good": 0,
                          "level": 0 if parent else config.comments_gold,
                          "goldcoin": 0 if parent else 10 * config.comments_gold, "avatar": config.pictures + "avatar-%d.png" % (zlib.crc32(user.encode()) % 20),
                          "vippic": config.pictures + "vip.png", "paypic": {"pic": config.pictures + "pay-1.png"}})
    return {"a": 1, "b": "发表成功"}


def good(config, form):
    try:
        target = int(form.get("comments_id", "0"))
    except ValueError:
        return {"a": 0, "b": "参数错误"}
    with _lock:
        key = (form.get("username", ""), target)
        found = [c for c in _comments if c["id"] == target]
        if not found or key in _likes:
            return {"a": 0, "b": "已赞过"}
        _likes.add(key)
        found[0]["good"] += 1
    return {"a": 1, "b": "点赞成功"}


ROUTES = {
    "Sdkdetail/fuli": welfare,
    "Sdkdetail/gameActivity": activities,
    "Sdkdetail1/card": gifts,
    "Card1/receive": receive,
    "Server/lists2": servers,
    "Sdkdetail/gonglue": articles,
    "Sdkcomments/get": comments,
    "Sdkcomments/listscomments": replies,
    "Sdkcomments/commit": commit,
    "Sdkcomments/good": good,
}
