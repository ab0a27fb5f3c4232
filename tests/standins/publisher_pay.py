"""The publisher API's pay calls: the pay ways and balances of the pay
centre, its coupons, the balance payments, the payment-provider and WeChat
web-pay orders, the order-state poll, and the platform-coin purchases.

Orders live in memory for the life of the stand-in. A provider or web-pay
order is paid when its web pay page's pay link is followed, or, as the
provider's notice to the server would do it, when the poll has asked for it
--pay-confirm-after times (0: never). A balance payment is an order of its
client order number ("order") once the balance was taken; with
--pay-balance-delay the stand-in takes it and answers only after that many
seconds (a server slower than the client's time limit). The poll confirms
only the order it names ("x"); one that names none, or an order the
stand-in never made, is not confirmed. Each order marked paid is recorded
once under the path "_paid" ({"order", "kind", "money"}).

The WeChat pay pages are served by a small page server of this module (on
127.0.0.1, a port the system picks), which refuses a page requested without
the publisher's Referer, as the pay provider does.
"""

import hashlib
import html
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_lock = threading.Lock()
_orders = {}        # order number -> {"user", "kind", "money", "paid", "polls"}
_balances = {}      # user -> {"ptb": coins, "djq": yuan, "xb": yuan}
_page_server = [None]
_config = [None]
RECORD_HOOK = [None]   # set by standins.py: record(path, form)


def _mark_paid(number, order):
    """Marks the order paid (under _lock) and records it the first time."""
    if order["paid"]:
        return
    order["paid"] = True
    if RECORD_HOOK[0]:
        RECORD_HOOK[0]("_paid", {"order": number, "kind": order["kind"], "money": order["money"]})


def add_arguments(parser):
    group = parser.add_argument_group("payment")
    group.add_argument("--pay-ways", default="5,6,1,4,10", help="pay styles the pay centre offers, in order")
    group.add_argument("--pay-discount", default="1", help="the game's discount factor")
    group.add_argument("--pay-billion", action="store_true", help="offer the subsidy (b_discount 0.8)")
    group.add_argument("--pay-coupon-with-billion", action="store_true", help="coupons combine with the subsidy")
    group.add_argument("--pay-confirm-after", type=int, default=1,
                       help="the poll confirms an order after this many asks (0: never)")
    group.add_argument("--pay-order", default="accept", choices=["accept", "refuse", "free"],
                       help="how provider and web-pay orders are answered")
    group.add_argument("--pay-coins", type=int, default=300, help="the platform coins every account starts with")
    group.add_argument("--pay-balance-delay", type=float, default=0,
                       help="seconds a balance payment waits before it is taken and answered")
    group.add_argument("--pay-referer", default="", help="the Referer pay pages require (default: <api host>://)")


WAY_NAMES = {1: "平台币", 4: "代金券", 5: "支付宝", 31: "支付宝", 6: "微信支付", 32: "微信支付", 10: "星币"}


def _balance(config, user):
    if user not in _balances:
        _balances[user] = {"ptb": config.pay_coins, "djq": 20.0, "xb": 5.0}
    return _balances[user]


def pay_ways(config, form):
    ways = []
    for part in config.pay_ways.split(","):
        part = part.strip()
        if part.isdigit():
            style = int(part)
            ways.append({"z": style, "b": WAY_NAMES.get(style, "其他"), "c": 1 if style in (1, 5, 31) else 0})
    with _lock:
        held = dict(_balance(config, form.get("zz", "")))
    return {"code": 1, "data": ways, "djq": str(held["djq"]), "ttb": str(held["ptb"]), "starcoin": str(held["xb"]),
            "discount": config.pay_discount, "b_discount": "0.8", "billion": bool(config.pay_billion),
            "coupon": bool(config.pay_coupon_with_billion)}


def coupons(config, form):
    return {"code": 1, "data": [
        {"gamename": "sample", "cid": 12, "coupon_name": "满6减1", "pay_money": 6, "coupon_money": 1,
         "av_time": "2027-12-31", "av": "1", "gid": 0},
        {"gamename": "sample", "cid": 13, "coupon_name": "满100减20", "pay_money": 100, "coupon_money": 20,
         "av_time": "2027-12-31", "av": "0", "gid": form.get("e", "")},
    ]}


def _number(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if value >= 0 else None


BALANCE_KINDS = ("ptb", "djq", "xb")


def _balance_pay(key, unit):
    def handler(config, form):
        need = _number(form.get("b"))
        if need is None:
            return {"z": 0, "c": "金额错误"}
        if config.pay_balance_delay > 0:
            time.sleep(config.pay_balance_delay)
        with _lock:
            held = _balance(config, form.get("f", ""))
            if held[key] < need:
                return {"z": 3, "c": "余额不足"}
            held[key] -= need
            if form.get("order"):
                order = {"user": form.get("f", ""), "kind": key, "money": form.get("b", ""), "paid": False,
                         "polls": 0}
                _orders[form["order"]] = order
                _mark_paid(form["order"], order)
        return {"z": 1, "c": "支付成功", "b": "B" + hashlib.md5(repr(form).encode()).hexdigest()[:10]}
    return handler


def _page_base():
    with _lock:
        if _page_server[0] is None:
            server = ThreadingHTTPServer(("127.0.0.1", 0), PayPageHandler)
            server.daemon_threads = True
            threading.Thread(target=server.serve_forever, daemon=True).start()
            _page_server[0] = server
        return "http://127.0.0.1:%d" % _page_server[0].server_address[1]


def _new_order(form, kind, user_key):
    number = form.get("x", "")
    if not number:
        number = "T" + hashlib.md5(repr(sorted(form.items())).encode()).hexdigest()[:12]
    with _lock:
        _orders[number] = {"user": form.get(user_key, ""), "kind": kind, "money": form.get("b", ""),
                           "paid": False, "polls": 0}
    return number


def alipay_order(config, form):
    if config.pay_order == "refuse":
        return {"z": 0, "b": "下单失败"}
    if config.pay_order == "free":
        return {"z": 11, "b": "无需支付"}
    number = _new_order(form, "zfb", "c")
    sign = hashlib.md5(("order:" + number).encode()).hexdigest()
    return {"z": 1, "c": "out_trade_no=%s&total_amount=%s&sign=%s" % (number, form.get("b", ""), sign)}


def wx_order(config, form):
    if config.pay_order == "refuse":
        return {"code": 0, "msg": "下单失败"}
    if config.pay_order == "free":
        return {"code": 11, "msg": "无需支付"}
    number = _new_order(form, "wx", "c")
    return {"code": 1, "data": "%s/h5pay?order=%s" % (_page_base(), urllib.parse.quote(number))}


def poll(config, form):
    number = form.get("x", "")
    with _lock:
        order = _orders.get(number)
        if order is None or order["user"] != form.get("z", ""):
            return {"z": 0, "b": "未支付"}
        order["polls"] += 1
        after = config.pay_confirm_after
        if order["kind"] not in BALANCE_KINDS and after > 0 and order["polls"] >= after:
            _mark_paid(number, order)
        return {"z": 1, "b": "支付成功"} if order["paid"] else {"z": 0, "b": "未支付"}


def buy_coins_alipay(config, form):
    number = _new_order(form, "ptb-zfb", "c")
    return {"z": 1, "c": "out_trade_no=%s&total_amount=%s" % (number, form.get("b", ""))}


def buy_coins_wx(config, form):
    number = _new_order(form, "ptb-wx", "c")
    return {"z": 1, "c": "%s/h5pay?order=%s" % (_page_base(), urllib.parse.quote(number)), "b": "请完成支付"}


def coin_balance(config, form):
    with _lock:
        return {"z": 1, "b": str(int(_balance(config, form.get("b", ""))["ptb"]))}


class PayPageHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def send_page(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        number = query.get("order", "")
        config = _config[0]
        expected = (config.pay_referer if config and config.pay_referer else "")
        referer = self.headers.get("Referer", "")
        if (expected and referer != expected) or not referer.endswith("://"):
            self.send_page(403, "<html><body><p>商家参数格式有误，请联系商家解决</p></body></html>")
            return
        with _lock:
            order = _orders.get(number)
            if order is not None and url.path == "/h5pay/pay":
                _mark_paid(number, order)
        if order is None:
            self.send_page(404, "<html><body><p>订单不存在</p></body></html>")
            return
        if url.path == "/h5pay/pay":
            self.send_page(200, "<html><body><p>支付成功，请返回应用</p></body></html>")
            return
        quoted = html.escape(urllib.parse.quote(number))
        self.send_page(200, "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head><body>"
                            "<h3>微信支付</h3><p>订单 %s，金额 %s 元</p>"
                            "<p><a href=\"weixin://wap/pay?order=%s\">打开微信支付</a></p>"
                            "<p><a href=\"/h5pay/pay?order=%s\">确认支付</a></p></body></html>"
                       % (quoted, html.escape(order["money"]), quoted, quoted))


def _remember(handler):
    def wrapped(config, form):
        _config[0] = config
        return handler(config, form)
    return wrapped


ROUTES = {name: _remember(handler) for name, handler in {
    "PayBillion/getPayWayios": pay_ways,
    "payxiao/getcoupons": coupons,
    "TtbpayBillion/ttbnew": _balance_pay("ptb", "coin"),
    "TtbpayBillion/djqpay": _balance_pay("djq", "yuan"),
    "TtbpayBillion/starcoinpay": _balance_pay("xb", "yuan"),
    "AlipayappBillion/apppay": alipay_order,
    "AlipayappotherBillion/apppay": alipay_order,
    "Wxh5Billion/h5pay": wx_order,
    "Wxh5otherBillion/h5pay": wx_order,
    "Pay/getUserSuccess": poll,
    "Alipay/alipay": buy_coins_alipay,
    "Wxh5ptb/wxpay": buy_coins_wx,
    "Ttbpay/getTTB": coin_balance,
}.items()}
