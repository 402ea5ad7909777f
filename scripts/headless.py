"""Starts Kavlin on a virtual display, saves a screenshot of its window and
closes it as a user would; for machines without a screen."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402


def main(binary, picture):
    locale = os.environ.get("LC_ALL") or os.environ.get("LANG") or "ru_RU.UTF-8"
    with xwin.Session() as session:
        proc = session.launch(binary, locale)
        win = xwin.find_window(proc.pid, "Kavlin double")
        xwin.park_pointer()
        img = xwin.wait_stable(win, ignore=[(398, 8, 32, 32)])  # the lamp blinks
        xwin.save_png(img, picture)
        print(f"The window of Kavlin is in {os.path.abspath(picture)}")
        xwin.close_window(win)
        code = xwin.wait_exit(proc, 10)
    print(f"Kavlin closed with exit code {code}.")
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
