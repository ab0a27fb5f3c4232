"""What the build's table tools share: the error of a table that breaks its
rules (the tools print it, naming the line, and the build stops), and
writing a made file only when its text changed, so that what includes it is
not compiled again for nothing."""

import os


class TableError(Exception):
    pass


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    temp = path + ".tmp"
    with open(temp, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temp, path)
