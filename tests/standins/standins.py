#!/usr/bin/env python3
"""Local stand-ins of the application's two outside services, for tests and
the demo road: the operator backend (update list, signed login and order)
and the publisher API (scrambled and plain form requests). Both listen on
127.0.0.1 on ports the system picks; the first line written to standard
output is a JSON object with their addresses:

  {"backend": "http://127.0.0.1:PORT", "publisher": "127.0.0.1:PORT"}

Every request is recorded; GET /_requests on either server answers the
record as a JSON list of {"service", "path", "form"} (passwords masked).
The publisher also serves the pictures its replies name (pictures.py) under
GET /pictures/; each fetch is recorded with the path "pictures/<name>".
Signed requests are checked the way the operator checks them: MD5 of the
percent-escaped key followed by the parameters in numeric-aware key order;
a request whose signature does not match is refused with code 0. With
--drop-logins N the backend closes its first N logins unanswered, as a
backend that is down and then back.

The servers stop on SIGTERM or SIGINT, and with --stop-on-eof when standard
input closes (a test that ends in any way takes its stand-ins with it).
"""

import argparse
import base64
import glob
import gzip
import hashlib
import importlib.util
import json
import os
import re
import signal
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pictures

DEFAULT_SIGN_KEY = "q7k2m9x4v1b8n3c6z5w0r2t8y4p6"
DEFAULT_CODEC_TABLE = "Q7mZ2pXa9LkT0vRc4HwN8bYf1GjS6dUe3KxM5qVi+/PnBhAtCrDsEgFlIoJuOyWz"
SECRET_KEYS = {"b", "password", "passWord", "tk", "sign"}
PASSWORD_CALLS = {"login/dologin", "login/register", "Sdkhome/forgetpassword"}

records = []
records_lock = threading.Lock()


# ---- the publisher API's screens --------------------------------------------
# Each publisher_*.py beside this file serves the calls of one group of the
# SDK's screens: ROUTES maps a call's name (the path after /sdkapicoupon2/)
# to handler(config, form) -> the reply object, and an optional
# add_arguments(parser) adds the switches that drive its failures.

def load_route_modules():
    modules = []
    for path in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "publisher_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        found = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        modules.append(module)
    return modules


ROUTE_MODULES = load_route_modules()
ROUTES = {}
for _module in ROUTE_MODULES:
    for _name, _handler in getattr(_module, "ROUTES", {}).items():
        if _name in ROUTES:
            raise SystemExit("standins: the call %s is served twice" % _name)
        ROUTES[_name] = _handler
# A module with RECORD_HOOK gets the record function, for what its server
# does on its own (an order it marks paid), under a path of its choosing.
for _module in ROUTE_MODULES:
    if hasattr(_module, "RECORD_HOOK"):
        _module.RECORD_HOOK[0] = lambda path, form: record("publisher", path, form)
# PAGES maps a page's name (the same path) to the HTML a GET of it answers.
PAGES = {}
for _module in ROUTE_MODULES:
    PAGES.update(getattr(_module, "PAGES", {}))
order_counter = [0]
logins_dropped = [0]


def record(service, path, form):
    shown = {}
    for key, value in form.items():
        # The publisher's sign-in and registration send the password as "b",
        # the reset as "password"; nothing secret is kept.
        if service == "publisher" and key in SECRET_KEYS and path in PASSWORD_CALLS:
            shown[key] = "***"
        else:
            shown[key] = value
    with records_lock:
        records.append({"service": service, "path": path, "form": shown})


# ---- the operator backend's signature --------------------------------------

def strict_escape(text):
    out = []
    for byte in text.encode("utf-8"):
        c = chr(byte)
        if c.isascii() and (c.isalnum() or c in "-_.~"):
            out.append(c)
        else:
            out.append("%%%02X" % byte)
    return "".join(out)


def numeric_key(text):
    # Runs of digits compare by value, everything else by character.
    return [(0, int(part), "") if part.isdigit() else (1, 0, part) for part in re.findall(r"\d+|\D+", text)]


def signature(key, params):
    ordered = sorted(params.items(), key=lambda item: numeric_key(item[0]))
    text = "&".join("%s=%s" % (k, v) for k, v in ordered)
    return hashlib.md5(strict_escape(key + text).encode("ascii")).hexdigest()


# ---- the publisher API's scrambled wire format ------------------------------

def table_units(table):
    return [ord(c) for c in table]


def unscramble(body, table):
    text = gzip.decompress(body).decode("utf-8")
    if len(text) < 2 or text[0] != "x" or text[-1] != "y":
        raise ValueError("no frame")
    units = table_units(table)
    chars = []
    for i, part in enumerate(text[1:-1].split("_")):
        chars.append(chr((int(part) - units[i % 64]) & 0xFFFF))
    b64 = "".join(chars).replace("\r\n", "")
    return json.loads(base64.b64decode(b64, validate=True).decode("utf-8"))


def scramble(obj, table):
    b64 = base64.b64encode(json.dumps(obj, ensure_ascii=False, separators=(",", ":")).encode("utf-8")).decode("ascii")
    units = table_units(table)
    framed = "x" + "_".join(str(ord(c) + units[i % 64]) for i, c in enumerate(b64)) + "y"
    return gzip.compress(framed.encode("ascii"))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = ""
    config = None

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body, content_type="application/json"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def reply_json(self, obj):
        self.reply(200, json.dumps(obj, ensure_ascii=False))

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > 10 * 1024 * 1024:
            raise ValueError("bad length")
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/_requests":
            with records_lock:
                self.reply_json(records)
            return
        if self.service == "publisher" and path.startswith("/pictures/"):
            name = path[len("/pictures/"):]
            record("publisher", "pictures/" + name, {})
            found = pictures.picture(name)
            if found:
                self.reply(200, found[0], found[1])
                return
        if self.service == "publisher" and "/sdkapicoupon2/" in path:
            name = path.split("/sdkapicoupon2/", 1)[-1]
            if name in PAGES:
                record("publisher", name, {})
                self.reply(200, PAGES[name], "text/html; charset=utf-8")
                return
        if self.service == "backend" and path.startswith("/updates/"):
            name = os.path.basename(path)
            folder = self.config.updates
            file = os.path.join(folder, name) if folder else ""
            if file and path == "/updates/" + name and re.fullmatch(r"\d+\.zip", name) and os.path.isfile(file):
                with open(file, "rb") as f:
                    self.reply(200, f.read(), "application/zip")
                return
        self.reply(404, "{}")

    def do_POST(self):
        try:
            body = self.read_body()
        except ValueError:
            self.reply(400, "{}")
            return
        path = urllib.parse.urlsplit(self.path).path
        try:
            if self.service == "backend":
                self.backend(path, body)
            else:
                self.publisher(path, body)
        except Exception as error:  # a hostile body must not end the stand-in
            sys.stderr.write("standins: %s %s: %r\n" % (self.service, path, error))
            self.reply(400, "{}")

    # ---- operator backend
    def backend(self, path, body):
        form = dict(urllib.parse.parse_qsl(body.decode("utf-8"), keep_blank_values=True))
        record("backend", path, form)
        if path == "/api/hot":
            self.reply_json({"code": 1, "data": self.update_list()})
            return
        if path == "/api/login":
            with records_lock:
                down = logins_dropped[0] < self.config.drop_logins
                logins_dropped[0] += down
            if down:
                # The backend is down for this one: the connection closes
                # without an answer.
                self.close_connection = True
                return
        if path in ("/api/login", "/api/quick/order"):
            given = form.get("sign", "")
            signed = {k: v for k, v in form.items() if k != "sign"}
            if path == "/api/login":
                # Added after signing, so not covered by the signature.
                signed.pop("deviceid", None)
                signed.pop("gameid", None)
            if given != signature(self.config.sign_key, signed):
                self.reply_json({"code": 0, "msg": "签名错误"})
                return
            if path == "/api/login":
                self.reply_json({"code": 1, "data": {"loginname": form.get("openid", ""), "uid": 1001,
                                                     "token": hashlib.md5(form.get("openid", "").encode()).hexdigest()}})
            else:
                with records_lock:
                    order_counter[0] += 1
                    number = order_counter[0]
                self.reply_json({"code": 1, "data": "OP%06d" % number})
            return
        self.reply(404, "{}")

    def update_list(self):
        if self.config.empty_list:
            return []
        folder = self.config.updates
        packages = []
        if folder and os.path.isdir(folder):
            for name in sorted(os.listdir(folder), key=lambda n: numeric_key(n)):
                match = re.fullmatch(r"(\d+)\.zip", name)
                if not match:
                    continue
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                host, port = self.server.server_address[:2]
                md5 = hashlib.md5(data).hexdigest()
                if self.config.bad_md5:
                    md5 = hashlib.md5(data + b"tampered").hexdigest()
                packages.append({"version": int(match.group(1)), "describe": name,
                                 "hotUrl": "http://%s:%d/updates/%s" % (host, port, name),
                                 "md5": md5, "size": len(data)})
        if self.config.missing_update:
            host, port = self.server.server_address[:2]
            name = "%d.zip" % self.config.missing_update
            packages.append({"version": self.config.missing_update, "describe": name,
                             "hotUrl": "http://%s:%d/updates/gone/%s" % (host, port, name)})
        if not packages:
            # Nothing newer than what was shipped: one entry without an address.
            packages.append({"version": 1, "describe": "shipped", "hotUrl": ""})
        return packages

    # ---- publisher API
    def publisher(self, path, body):
        table = self.config.codec_table
        scrambled = body[:2] == b"\x1f\x8b"
        if scrambled:
            form = unscramble(body, table)
            form = {k: ("" if v is None else str(v)) for k, v in form.items()}
        else:
            form = dict(urllib.parse.parse_qsl(body.decode("utf-8"), keep_blank_values=True))
        name = path.split("/sdkapicoupon2/", 1)[-1]
        record("publisher", name, form)
        reply = self.publisher_reply(name, form)
        if scrambled:
            self.reply(200, scramble(reply, table), "text/plain")
        else:
            self.reply_json(reply)

    def publisher_reply(self, name, form):
        if name in ROUTES:
            return lengthen(ROUTES[name](self.config, form), self.config.long_texts)
        if name == "Service/getkefu":
            return {"code": 1, "data": {"url": self.config.update_url or ""}}
        if name == "User/setRole":
            return {"code": 1, "msg": "ok"}
        return {"z": 1, "code": 1, "a": 1, "msg": "ok"}


# Texts a screen shows as a title or a name; --long-texts makes each of
# them that many characters longer, to see the screens keep their size.
LONG_TEXT_KEYS = {"title", "post_title", "nickname", "nicename", "gamename", "remark", "rolename", "zonename",
                  "servername", "name", "user_login", "content", "welfare", "full_name", "fanli", "item1",
                  "item2", "box_content"}


def lengthen(reply, extra):
    if extra <= 0:
        return reply
    if isinstance(reply, dict):
        return {k: (v + "长" * extra if k in LONG_TEXT_KEYS and isinstance(v, str) and v else lengthen(v, extra))
                for k, v in reply.items()}
    if isinstance(reply, list):
        return [lengthen(v, extra) for v in reply]
    return reply


def serve(service, config):
    handler = type("%sHandler" % service.title(), (Handler,), {"service": service, "config": config})
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sign-key", default=DEFAULT_SIGN_KEY, help="the operator backend's signing key")
    parser.add_argument("--codec-table", default=DEFAULT_CODEC_TABLE, help="the publisher API's codec table")
    parser.add_argument("--updates", default="", help="a folder of update packages named <version>.zip")
    parser.add_argument("--bad-md5", action="store_true", help="list every package with a wrong MD5")
    parser.add_argument("--missing-update", type=int, default=0, help="also list this version, whose file is gone")
    parser.add_argument("--empty-list", action="store_true", help="answer the update list with an empty list")
    parser.add_argument("--update-url", default="", help="the SDK update address getkefu answers (a required update)")
    parser.add_argument("--password", default="demo123", help="the password the publisher login accepts")
    parser.add_argument("--drop-logins", type=int, default=0,
                        help="close this many first backend logins unanswered, as a backend that is down")
    parser.add_argument("--long-texts", type=int, default=0,
                        help="make the titles and names of the user centre's replies this many characters longer")
    parser.add_argument("--stop-on-eof", action="store_true", help="stop when standard input closes")
    for module in ROUTE_MODULES:
        if hasattr(module, "add_arguments"):
            module.add_arguments(parser)
    config = parser.parse_args()
    if len(config.codec_table) != 64:
        parser.error("the codec table has 64 characters")

    backend = serve("backend", config)
    publisher = serve("publisher", config)
    # The address the publisher's replies give their pictures under.
    config.pictures = "http://127.0.0.1:%d/pictures/" % publisher.server_address[1]
    print(json.dumps({"backend": "http://127.0.0.1:%d" % backend.server_address[1],
                      "publisher": "127.0.0.1:%d" % publisher.server_address[1]}), flush=True)

    # The signal handlers only note the request: a handler that took the
    # event's lock could run while this thread held it (waking from the
    # wait below) and wait on itself for good.
    done = threading.Event()
    signalled = []
    signal.signal(signal.SIGTERM, lambda *_: signalled.append(True))
    signal.signal(signal.SIGINT, lambda *_: signalled.append(True))

    def watch_stdin():
        try:
            while sys.stdin.read(4096):
                pass
        except (OSError, ValueError):
            pass
        done.set()

    if config.stop_on_eof:
        threading.Thread(target=watch_stdin, daemon=True).start()
    while not signalled and not done.wait(0.1):
        pass
    backend.shutdown()
    publisher.shutdown()


if __name__ == "__main__":
    main()
