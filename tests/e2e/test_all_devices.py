"""All Devices through the accessibility bus: three simulated devices and one address that refuses,
the window opened from the View menu, its table and buttons found by their names, Set Time sent to
every connected device and to no other.

    dbus-run-session -- /usr/bin/python3 test_all_devices.py BUILD_DIR [--lang N --shot FILE]

With --shot, the window is saved as FILE from a 1366 x 768 screen in language N."""
import subprocess
import sys
import time

import pyatspi

from tarvo_e2e import CMD_DOOR_STATUS, CMD_SET_CLOCK, Session, wait

TEXTS = {  # Spanish, Chinese, English
    "connect": ("Conectado", "登入", "Connect"),
    "view": ("Ver", "查看", "View"),
    "all": ("Todos los equipos", "全部设备", "All Devices"),
    "set time": ("Ajustar hora", "校时", "Set Time"),
    "download": ("Descargar registros", "下载记录", "Download Records"),
    "connected": ("Conectar equipo", "已连接上设备", "Connected Device"),
}


def main(build_dir, lang=2, shot=None):
    t = lambda key: TEXTS[key][lang]
    devices = ("127.0.0.1", "127.0.0.2", "127.0.0.3")
    s = Session(build_dir, lang=lang, devices=devices, screen="1366x768" if shot else "1400x1100")
    try:
        for i, address in enumerate(devices + ("127.0.0.9",)):  # nothing listens on the last one
            if i:
                s.set_text("IP: 4", address.split(".")[-1])
            s.press(t("connect"))
            wait("tab " + address, lambda: s.find(address, "page tab", showing=False), 15)
        wait("every device polled", lambda: all(s.sim_counts().get((d, CMD_DOOR_STATUS), 0) >= 1 for d in range(3)), 15)

        menu = wait("view menu", lambda: s.find(t("view"), "menu item"))
        s.click(menu, 10, 8)
        item = wait("all devices item", lambda: s.find(t("all"), "menu item"))
        s.click(item, 20, 8)
        win = s.window(t("all"))
        # A window of its own, titled as it shows: a frame on the bus, not a "filler".
        assert win.getRoleName() == "frame", "All Devices is a %s" % win.getRoleName()
        table = wait("table Devices", lambda: s.find_in(win, "Devices", "table"))
        for name, role in ((t("set time"), "push button"), (t("download"), "push button"),
                           ("txt", "radio button"), ("excel", "radio button")):
            assert s.find_in(win, name, role) is not None, "no %s %s" % (role, name)

        cells = table.queryTable()

        def row_texts():
            return [[cells.getAccessibleAt(r, c).name for c in range(cells.nColumns)] for r in range(cells.nRows)]

        def settled():
            rows = row_texts()
            return len(rows) == 4 and all(r[1] == t("connected") for r in rows[:3]) and rows
        rows = wait("four rows, three connected", settled, 15)
        assert [r[0] for r in rows] == list(devices) + ["127.0.0.9"], rows

        before = {d: s.sim_counts().get((d, CMD_SET_CLOCK), 0) for d in range(3)}
        s.press_in(win, t("set time"))
        wait("Set Time on every device",
             lambda: all(s.sim_counts().get((d, CMD_SET_CLOCK), 0) == before[d] + 1 for d in range(3)), 10)
        if shot:
            time.sleep(1.5)  # for the picture only: a refresh shows the new clocks
            wid = subprocess.run(["xdotool", "search", "--name", "^%s$" % t("all")], env=s.env,
                                 capture_output=True, text=True).stdout.split()
            subprocess.run(["import", "-window", wid[-1] if wid else "root", shot], env=s.env, check=True)
        print("e2e all devices: 1 passed, 0 failed")
    finally:
        s.close()


if __name__ == "__main__":
    args = sys.argv[1:]
    lang = int(args[args.index("--lang") + 1]) if "--lang" in args else 2
    shot = args[args.index("--shot") + 1] if "--shot" in args else None
    main(args[0], lang, shot)
