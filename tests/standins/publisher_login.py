"""The publisher API's calls of the login window and the account panels:
password, phone-code and quick-register sign-ins, SMS codes, the
real-name check, the login notice, the sub-account list and its login
report, and binding, unbinding and resetting by phone.

The accounts known are "demo" style ones (any name with the password of
--password) and those registered while the stand-in runs. The SMS code
that every check accepts is --sms-code. Switches make each call fail the
way the server refuses it, so that every branch of the screens can be
driven.
"""

import hashlib
import threading

lock = threading.Lock()
registered = {}      # account name -> password
sub_accounts = {}    # account name -> list of sub-account records
proposed = [0]


def add_arguments(parser):
    group = parser.add_argument_group("login window")
    group.add_argument("--sms-code", default="123456", help="the SMS code every check accepts")
    group.add_argument("--sms-refused", action="store_true", help="refuse every SMS-code request")
    group.add_argument("--login-rz", type=int, default=0, help="the sign-in's rz (1: ask for the real name)")
    group.add_argument("--login-must-rz", action="store_true", help="the real-name check cannot be skipped")
    group.add_argument("--idcheck-refused", action="store_true", help="refuse every real-name check")
    group.add_argument("--register-refused", action="store_true", help="refuse every registration")
    group.add_argument("--notice", default="", help="the login notice's text (none when empty)")
    group.add_argument("--notice-id", type=int, default=1, help="the login notice's id")
    group.add_argument("--notice-status", type=int, default=0, help="the login notice's status (1: every login)")
    group.add_argument("--notice-refused", action="store_true", help="refuse the notice request")
    group.add_argument("--no-sub-accounts", action="store_true", help="an account has no sub-account at first")
    group.add_argument("--sub-login-refused", action="store_true", help="refuse the sub-account login report")
    group.add_argument("--sub-head-image", default="",
                       help="the picture (of pictures.py) the sub-account list names as headimage (empty: none)")


def sign_of(account):
    return hashlib.md5(("sign:" + account).encode()).hexdigest()


def login_reply(config, account, password):
    return {"z": 1, "b": account, "c": password, "d": sign_of(account), "e": "1700000000",
            "sid": hashlib.md5(("sid:" + account).encode()).hexdigest()[:16],
            "rz": config.login_rz, "frz": 1 if config.login_must_rz else 0, "nrz": "1", "isck": "0",
            "lmit": "0", "tk": hashlib.md5(("tk:" + account).encode()).hexdigest()}


def dologin(config, form):
    account = form.get("z", "")
    password = form.get("b", "")
    with lock:
        known = registered.get(account)
    if not account or (password != config.password and password != known):
        return {"z": 0, "x": "账号或密码错误"}
    return login_reply(config, account, password)


def phone_login(config, form):
    phone = form.get("z", "")
    if len(phone) != 11:
        return {"z": 0, "x": "手机号格式错误"}
    if form.get("i", "") != config.sms_code:
        return {"z": 0, "x": "验证码错误"}
    return login_reply(config, "m" + phone, "")


def sms_code(config, form):
    if config.sms_refused:
        return {"a": 0, "b": "发送过于频繁，请稍后再试"}
    return {"a": 1, "b": "ok"}


def one_register(config, form):
    with lock:
        proposed[0] += 1
        number = proposed[0]
    return {"z": 1, "b": "vo%06d" % (100000 + number)}


def register(config, form):
    account = form.get("z", "")
    password = form.get("b", "")
    with lock:
        taken = account in registered
        if not (config.register_refused or taken or not account or not password):
            registered[account] = password
            return {"z": 1, "b": account, "c": password}
    return {"z": 0, "d": "用户名已存在" if taken else "注册失败"}


def idcheck(config, form):
    if config.idcheck_refused or not form.get("r") or not form.get("id"):
        return {"z": 0, "b": "身份信息不匹配"}
    return {"z": 1, "b": "认证成功", "nrz": "2", "frz": 0, "lmit": "0"}


def notice(config, form):
    if config.notice_refused:
        return {"code": 0, "msg": "获取失败"}
    content = config.notice if config.notice else None
    return {"code": 1, "msg": "ok", "data": {"content": content, "status": config.notice_status,
                                           "id": config.notice_id}}


def sub_record(account, number, nickname):
    username = "%s_%d" % (account, number)
    return {"id": number, "nickname": nickname, "username": username, "sign": sign_of(username),
            "login_time": "1700000000", "lasttime": "1" if number == 1 else "0"}


def subs_of(config, account):
    if account not in sub_accounts:
        sub_accounts[account] = [] if config.no_sub_accounts else [sub_record(account, 1, "小号1")]
    return sub_accounts[account]


def sub_list(config, form):
    with lock:
        subs = list(subs_of(config, form.get("z", "")))
    if not subs:
        return {"code": 0, "msg": "暂无小号，请添加", "data": []}
    head = config.pictures + config.sub_head_image if config.sub_head_image else ""
    return {"code": 1, "msg": "ok", "headimage": head, "data": subs}


def add_sub(config, form):
    name = form.get("x", "")
    account = form.get("z", "")
    if not name or len(name) > 8:
        return {"code": 0, "msg": "名称不合法"}
    with lock:
        subs = subs_of(config, account)
        subs.append(sub_record(account, len(subs) + 1, name))
        return {"code": 1, "msg": "ok", "data": list(subs)}


def sub_login(config, form):
    if config.sub_login_refused:
        return {"a": 0, "b": "该小号暂不能登录"}
    return {"a": 1, "b": "ok"}


def coded(message):
    def handler(config, form):
        code = form.get("newcode", form.get("code", form.get("yzm", "")))
        if code != config.sms_code:
            return {"a": 0, "b": "验证码错误"}
        return {"a": 1, "b": message}
    return handler


ROUTES = {
    "login/dologin": dologin,
    "Login/telregister": phone_login,
    "Sdkhome/yzm": sms_code,
    "login/oneRegister": one_register,
    "login/register": register,
    "login/idcheck": idcheck,
    "Sdkmsg/getmsg": notice,
    "loginxiao/xiaohao": sub_list,
    "loginxiao/addxiaohao": add_sub,
    "Index/adddllog": sub_login,
    "Sdkhome/bdtel": coded("绑定成功"),
    "Sdkhome/jiebang": coded("解绑成功"),
    "Sdkhome/forgetpassword": coded("密码修改成功"),
}


def agreement_page(title, paragraphs):
    body = "".join("<p>%s</p>" % text for text in paragraphs)
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\"><title>%s</title>"
            "<style>body{font-family:sans-serif;margin:12px;line-height:1.5;color:#333}"
            "h1{font-size:18px}p{font-size:14px}</style></head>"
            "<body><h1>%s</h1>%s</body></html>" % (title, title, body))


# The web pages the login window opens from its agreement links (GET).
PAGES = {
    "Agreement/xieyi": agreement_page("用户协议", [
        "本协议是本地测试服务的示例文本，不是真实的用户协议。",
        "This is the local stand-in's sample user agreement, not a real one.",
    ]),
    "User/yinsi": agreement_page("隐私协议", [
        "本页面是本地测试服务的示例隐私协议。",
        "This is the local stand-in's sample privacy policy.",
    ]),
}
