"""The publisher API's user-centre calls: the Mine tab's home, bookings,
messages (with their read state), sub-accounts, bills, the coupon centre,
my coupons and the sub-account picker's records.

State lives for the run of the stand-ins: a message marked read stays read
(and the home's unread count drops), a received coupon stays received, a
renamed sub-account stays (adding one is the login window's call, served
with its chooser's list). Switches:

  --centre-refuse CALL   answer that call with status 0 and "b" "拒绝：CALL"
                         (repeatable)
  --centre-pages N       the page count of the paged lists (default 3)
  --centre-avatar NAME   the account's avatar, a picture of pictures.py
                         (default avatar-1.png; "" no address)
  --centre-no-badges     the home has no VIP and no pay-level picture

Every picture address of the replies (avatar, badges, game icons) is one
the publisher stand-in serves (pictures.py).
"""

import threading

_lock = threading.Lock()
_messages = [
    {"id": 1, "status": "0", "title": "欢迎来到游戏", "content": "新手礼包已发放", "addtime": "2026-12-01 10:00",
     "url": "http://127.0.0.1/message/1"},
    {"id": 2, "status": "0", "title": "活动预告", "content": "周末双倍经验", "addtime": "2026-12-02 10:00",
     "url": "http://127.0.0.1/message/2"},
    {"id": 3, "status": "1", "title": "维护公告", "content": "维护已完成", "addtime": "2026-12-03 10:00",
     "url": "http://127.0.0.1/message/3"},
]
_coupons = [
    {"cid": 101, "gamename": "星海", "time": "2026.12.01-2026.12.31", "coupon_money": "5", "pay_money": "50",
     "is_get": "0", "end_time": "2026-12-31"},
    {"cid": 102, "gamename": "星海", "time": "2026.12.01-2026.12.31", "coupon_money": "10", "pay_money": "100",
     "is_get": "0", "end_time": "2026-12-31"},
    {"cid": 103, "gamename": "星海", "time": "2026.11.01-2026.12.31", "coupon_money": "2", "pay_money": "20",
     "is_get": "1", "end_time": "2026-12-31"},
]
_subs = [
    {"id": 11, "username": "sub_a1", "nickname": "小号一", "rolename": "剑客", "rolelevel": "30", "zonename": "一区",
     "lasttime": "1"},
    {"id": 12, "username": "sub_a2", "nickname": "小号二", "rolename": "法师", "rolelevel": "12", "zonename": "二区",
     "lasttime": "0"},
]
_received = set()  # (sub-account id, coupon id or "all")


def add_arguments(parser):
    parser.add_argument("--centre-refuse", action="append", default=[],
                        help="answer this user-centre call with status 0 (repeatable)")
    parser.add_argument("--centre-pages", type=int, default=3, help="page count of the user centre's paged lists")
    parser.add_argument("--centre-avatar", default="avatar-1.png", help="the avatar's picture name (empty: none)")
    parser.add_argument("--centre-no-badges", action="store_true", help="no VIP and pay-level pictures on the home")


def _refused(config, name):
    if name in (config.centre_refuse or []):
        return {"a": 0, "b": "拒绝：" + name, "code": 0, "msg": "拒绝：" + name}
    return None


def _page(form):
    try:
        return max(1, int(form.get("pagecode", "1")))
    except ValueError:
        return 1


def _guarded(name):
    def wrap(handler):
        def run(config, form):
            return _refused(config, name) or handler(config, form)
        return run
    return wrap


@_guarded("sdkhomexiao/index")
def home(config, form):
    with _lock:
        unread = sum(1 for m in _messages if m["status"] == "0")
    return {"a": 1, "b": "ok", "c": {
        "uinfo": {"avatar": config.pictures + config.centre_avatar if config.centre_avatar else "",
                  "vippic": "" if config.centre_no_badges else config.pictures + "vip.png",
                  "paypic": "" if config.centre_no_badges else config.pictures + "pay-1.png", "nicename": "阿星",
                  "user_login": form.get("username", ""), "money": "12.5", "djq": "30", "starcoin": "8",
                  "ismobile": 1, "mobile": "138****0000", "id_card": 0, "weidu": unread},
        "coupon": {"money": "15", "count": "3"}}}


def _bookings(config, form, mine):
    page = _page(form)
    games = []
    for i in range(2):
        number = (page - 1) * 2 + i + 1
        games.append({"id": number, "pic1": config.pictures + "game-%d.png" % number, "gamename": ("我的" if mine else "") + "游戏%d" % number,
                      "welfare": "送VIP", "gamesize": "1.2G", "downloadnum": 100 * number,
                      "fuli": ["首充", "返利", "礼包", "折扣", "月卡"][: number % 6],
                      "box_discount": "0.1折" if number % 2 else "", "booking": "1"})
    return {"lists": games, "now_page": page, "total_page": config.centre_pages}


@_guarded("Sdkhome/bookinglist")
def bookings(config, form):
    return _bookings(config, form, False)


@_guarded("Sdkhome/mybookinglist")
def my_bookings(config, form):
    return _bookings(config, form, True)


@_guarded("Mynews/listnews")
def messages(config, form):
    with _lock:
        listed = [dict(m) for m in _messages]
    return {"a": 1, "b": "ok", "c": listed, "nowpage": _page(form), "allnum": 1}


@_guarded("Mynews/news")
def read_message(config, form):
    with _lock:
        for m in _messages:
            if str(m["id"]) == form.get("id"):
                m["status"] = "1"
                return {"a": 1, "b": "ok"}
    return {"a": 0, "b": "没有这条消息"}


@_guarded("Sdkhome/myxiaohao")
def sub_accounts(config, form):
    with _lock:
        return {"a": 1, "b": "ok", "c": [dict(s) for s in _subs]}


@_guarded("Sdkhome/editxiaohao")
def rename_sub_account(config, form):
    with _lock:
        for s in _subs:
            if s["username"] == form.get("xiaohao"):
                s["nickname"] = form.get("nickname", "")
                return {"a": 1, "b": "ok"}
    return {"a": 0, "b": "没有这个小号"}


def _bills(name):
    @_guarded(name)
    def handler(config, form):
        page = _page(form)
        rows = [{"time": "2026-12-0%d 12:00" % (i + 1), "remark": "%s 第%d页 screen=%s" % (name, page, form.get("screen", "")),
                 "money": "10"} for i in range(2)]
        return {"a": 1, "b": "ok", "c": {"lists": rows, "now_page": page, "total_page": config.centre_pages}}
    return handler


@_guarded("Sdkdetailxiao/couponlists")
def coupon_centre(config, form):
    sub = form.get("xiaohao_id", "")
    with _lock:
        listed = []
        for c in _coupons:
            row = dict(c)
            if (sub, str(c["cid"])) in _received or (sub, "all") in _received:
                row["is_get"] = "1"
            listed.append(row)
    return {"a": 1, "b": "ok", "c": {"data": listed}}


@_guarded("Sdkdetailxiao/getcoupon")
def get_coupon(config, form):
    with _lock:
        if not any(str(c["cid"]) == form.get("cid") for c in _coupons):
            return {"a": 0, "b": "没有这张券"}
        _received.add((form.get("xiaohao_id", ""), form.get("cid")))
    return {"a": 1, "b": "领取成功"}


@_guarded("Sdkdetailxiao/getcouponall")
def get_all_coupons(config, form):
    with _lock:
        _received.add((form.get("xiaohao_id", ""), "all"))
    return {"a": 1, "b": "领取成功"}


@_guarded("Sdkhomexiao/mycoupon")
def my_coupons(config, form):
    page = _page(form)
    status = form.get("status", "")
    rows = [dict(c, coupon_money=str(int(c["coupon_money"]) + page), gamename="星海(%s)" % status) for c in _coupons[:2]]
    return {"lists": rows, "now_page": page, "total_page": config.centre_pages}


def _records(name):
    @_guarded(name)
    def handler(config, form):
        cid = form.get("cid", "")
        with _lock:
            rows = [{"id": str(s["id"]), "nickname": s["nickname"],
                     "status": "已领" if (str(s["id"]), cid) in _received or (str(s["id"]), "all") in _received
                     else "未领"} for s in _subs]
        return {"a": 1, "b": "ok", "c": rows}
    return handler


ROUTES = {
    "sdkhomexiao/index": home,
    "Sdkhome/bookinglist": bookings,
    "Sdkhome/mybookinglist": my_bookings,
    "Mynews/listnews": messages,
    "Mynews/news": read_message,
    "Sdkhome/myxiaohao": sub_accounts,
    "Sdkhome/editxiaohao": rename_sub_account,
    "Userexpand/getptblog": _bills("Userexpand/getptblog"),
    "Userexpand/payptblog": _bills("Userexpand/payptblog"),
    "Sdkhome/getdjqlog": _bills("Sdkhome/getdjqlog"),
    "Sdkhome/paydjqlog": _bills("Sdkhome/paydjqlog"),
    "Sdkhome/getstarcoinlog": _bills("Sdkhome/getstarcoinlog"),
    "Sdkhome/paystarcoinlog": _bills("Sdkhome/paystarcoinlog"),
    "Sdkdetailxiao/couponlists": coupon_centre,
    "Sdkdetailxiao/getcoupon": get_coupon,
    "Sdkdetailxiao/getcouponall": get_all_coupons,
    "Sdkhomexiao/mycoupon": my_coupons,
    "Sdkdetailxiao/record": _records("Sdkdetailxiao/record"),
    "Sdkdetailxiao/allRecord": _records("Sdkdetailxiao/allRecord"),
}
