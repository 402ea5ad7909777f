"""Starts Kavlin on a virtual display, saves a screenshot of its window and
closes it as a user would; for machines without a screen.

Usage: PYTHONPATH=tests /usr/bin/python3 -B scripts/headless.py BINARY PICTURE.png
(scripts/run does this.)"""
import os
import sys

from kavlintest import kavlin, pictures
from kavlintest.display import Display
from kavlintest.window import park_pointer


def main(binary, picture):
    locale = os.environ.get("LC_ALL") or os.environ.get("LANG") or "ru_RU.UTF-8"
    with Display() as d:
        proc = kavlin.launch(d, binary, locale)
        win = kavlin.main_window(d, proc)
        park_pointer(d)
        img = pictures.wait_stable(win, ignore=[kavlin.LAMP])  # the lamp blinks
        pictures.save_png(img, picture)
        print(f"The window of Kavlin is in {os.path.abspath(picture)}")
        win.close()
        code = proc.wait_exit(10)
    print(f"Kavlin closed with exit code {code}.")
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
