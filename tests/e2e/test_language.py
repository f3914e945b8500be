"""View > Language through the real client: the choice lands in the user's ClientConfig.ini (the
rest of it kept), and after Yes to the restart question the same process starts again in Spanish.

    dbus-run-session -- /usr/bin/python3 test_language.py BUILD_DIR"""
import os
import sys
import time

from tarvo_e2e import Session, wait


def main(build_dir):
    s = Session(build_dir, lang=None, user_config="; mine\n[Video]\nDir=/tmp\n[Language]\nLang=2\n")
    failures = []

    def check(what, ok):
        if not ok:
            failures.append(what)
            print("FAIL: " + what)

    try:
        wait("English title", lambda: s.find_in_windows("Tarvo Client"), 10)
        pid = s.client.pid
        s.click(wait("view menu", lambda: s.find("View", "menu item")), 10, 8)
        s.click(wait("language menu", lambda: s.find("Language", "menu item") or s.find("Language", "menu")), 20, 8)
        s.click(wait("Español", lambda: s.find("Español")), 20, 8)
        question = "The new language is used once the client starts again. Restart now?"
        s.answer(question, "Yes")
        user = os.path.join(s.tmp, "config", "tarvo-client", "ClientConfig.ini")
        with open(user) as f:
            check("the user's file keeps its lines and takes Lang=0", f.read() == "; mine\n[Video]\nDir=/tmp\n[Language]\nLang=0\n")
        # The same process, started again: its window comes back titled in Spanish.
        old = s.app
        s.app = wait("the client again on the bus", lambda: (lambda a: a if a is not None and a != old else None)(s.find_app()), 20)
        check("started again in Spanish", wait("Spanish title", lambda: s.find_in_windows("Miral Cliente"), 15) is not None)
        check("the same process (%s)" % s.client.poll(), s.client.poll() is None and s.client.pid == pid)
        check("the Spanish menus", wait("Ver", lambda: s.find("Ver", "menu item"), 10) is not None)
    finally:
        s.close()
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
