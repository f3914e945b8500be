"""The records archive through the real client: a device's records downloaded as text are also in
the archive (every record, also those of types the text file leaves out), View > Records Archive
opens the window with its chart and Export CSV, and the client writes the same archive as CSV
from the command line without a display.

    dbus-run-session -- /usr/bin/python3 test_archive.py BUILD_DIR [--shot FILE]"""
import csv
import io
import os
import subprocess
import sys
import time

from tarvo_e2e import Session, wait


def main(build_dir, shot=None):
    s = Session(build_dir, lang=2, extra_config="[Archive]\nUrl=sqlite:{tmp}/archive/records.sqlite\n")
    failures = []

    def check(what, ok):
        if not ok:
            failures.append(what)
            print("FAIL: " + what)

    try:
        s.press("Connect")
        wait("connected", lambda: s.text("Status:") == "Connected Device", 15)
        total = int(wait("record count", lambda: s.text("Total:") if s.text("Total:") != "0" else None, 10))
        wait("firmware", lambda: s.text("firmware") != "Firmware: ", 10)
        text_path = os.path.join(s.tmp, "records.txt")
        s.press("Download Record")
        s.file_dialog("Save As", text_path, "Save")
        s.answer("Download is done!")
        with open(text_path, "rb") as f:
            text_rows = [l.split(b"|") for l in f.read().split(b"\r\n")[2:] if l]

        menu = wait("view menu", lambda: s.find("View", "menu item"))
        s.click(menu, 10, 8)
        item = wait("records archive item", lambda: s.find("Records Archive", "menu item"))
        s.click(item, 20, 8)
        win = s.window("Records Archive")
        check("the archive window is a window (%s)" % win.getRoleName(), win.getRoleName() in ("frame", "dialog"))
        check("the chart is there", wait("chart", lambda: s.find_in(win, "Archive chart")) is not None)
        csv_path = os.path.join(s.tmp, "window.csv")
        s.press_in(win, "Export CSV")
        s.file_dialog("Save As", csv_path, "Save")
        told = wait("export told", lambda: [m for m in s.messages() if "records exported to" in m], 10)[0]
        s.answer(told)
        with open(csv_path, newline="", encoding="utf-8-sig") as f:
            shown = list(csv.reader(f))
        check("window CSV: %s" % told, told == "%d records exported to %s" % (len(shown) - 1, csv_path))
        if shot:
            time.sleep(0.5)  # for the picture only: the message box gone from the screen
            wid = subprocess.run(["xdotool", "search", "--name", "^Records Archive$"], env=s.env,
                                 capture_output=True, text=True).stdout.split()
            subprocess.run(["import", "-window", wid[-1] if wid else "root", shot], env=s.env, check=True)

        # The whole archive from the command line, with no display at all.
        env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        all_path = os.path.join(s.tmp, "all.csv")
        run = subprocess.run([s.client_path, "--export-archive", all_path, "--device", "127.0.0.1"], env=env,
                             capture_output=True, text=True, timeout=30)
        check("command-line export: %s %s" % (run.returncode, run.stderr), run.returncode == 0)
        with open(all_path, "rb") as f:
            data = f.read()
        check("CSV lines end in CR LF", data.count(b"\r\n") == data.count(b"\n"))
        check("a byte-order mark first, so a spreadsheet reads UTF-8", data.startswith(b"\xef\xbb\xbf"))
        rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))
        header, rows = rows[0], rows[1:]
        check("header", header[:8] == ["Address", "Firmware", "MAC", "DeviceID", "RecordID", "TypeCode", "Type", "Time"])
        check("every record of the reply archived (%d of %d)" % (len(rows), total), len(rows) == total)
        check("more than the text file holds", len(rows) > len(text_rows))
        check("the device and its firmware", all(r[0] == "127.0.0.1" and r[1] == "TARVO-SIM 2.4.1" for r in rows))
        archived = {(r[4], r[7]) for r in rows}
        check("every text line is an archived record",
              all((str(int(t[0].decode())), t[2].decode()) in archived for t in text_rows))
        check("the window's rows are archived rows", all(r in rows for r in shown[1:]))
    finally:
        s.close()
    if failures:
        print("e2e archive: %d failed" % len(failures))
        sys.exit(1)
    print("e2e archive: 1 passed, 0 failed")


if __name__ == "__main__":
    args = sys.argv[1:]
    main(args[0], args[args.index("--shot") + 1] if "--shot" in args else None)
