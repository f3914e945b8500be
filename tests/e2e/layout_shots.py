"""Screenshots of the main window of an engineer connected to a device, and of the settings
window, on a screen of the given size, for a person to look over:

    dbus-run-session -- /usr/bin/python3 layout_shots.py BUILD_DIR LANG WIDTHxHEIGHT OUT_DIR"""
import os
import sys
import time

from tarvo_e2e import Session, wait
from tour import T


def main(build_dir, lang, screen, out):
    os.makedirs(out, exist_ok=True)
    t = lambda key: T[key][lang]
    s = Session(build_dir, lang=lang, screen=screen)
    try:
        main_title = s.windows()[0].name
        s.set_text(t("user"), "pelnordis")
        s.set_text(t("password"), "40719353")
        s.press(t("connect"))
        wait("connected", lambda: s.text(t("status")) == t("connected"), 15)
        time.sleep(6)  # for the picture only: the pictures come 3 + 2 s after connecting
        s.screenshot(os.path.join(out, "main-%s-lang%d.png" % (screen, lang)))
        s.press(t("param"))
        s.window(t("settings"))
        time.sleep(1)  # for the picture only: the window painted
        s.screenshot(os.path.join(out, "settings-%s-lang%d.png" % (screen, lang)))
        s.raise_window(main_title)
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4])
