"""Closing the main window while a 174,762-record workbook is being written: how long until the
program has ended, and what is left at the chosen name. The real client and simulator under Xvfb;
a close with no export running is measured alongside.

  dbus-run-session -- python3 bench/records/close_during_export.py BUILD_DIR [ROUNDS]
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from tarvo_e2e import wait  # noqa: E402
from soak import SoakSession, close_window  # noqa: E402

RECORDS = 174762


def one_round(build_dir, export):
    # The soak's session waits for its X server to go, so the next round can take the display.
    s = SoakSession(build_dir, lang=2, extra_sim_args=("--records", "max"))
    try:
        s.press("Connect")
        wait("connected", lambda: s.text("Status:") == "Connected Device", 15)
        wait("record count", lambda: s.text("Total:") == str(RECORDS), 15)
        path = os.path.join(s.tmp, "records.xlsx")
        if export:
            s.find("excel", "radio button").queryAction().doAction(0)
            s.press("Download Record")
            s.file_dialog("Save As", path, "Save")
            # The reply arrives within a few hundred milliseconds; the workbook takes seconds.
            time.sleep(0.8)
        t0 = time.monotonic()
        close_window(s.env["DISPLAY"], "Tarvo Client")
        s.client.wait(20)
        closed = time.monotonic() - t0
        left = sorted(n for n in os.listdir(s.tmp) if n.startswith(".tarvo-part-") or n == "records.xlsx")
        return closed, s.client.returncode, left
    finally:
        s.close()


def main(argv):
    build_dir = os.path.abspath(argv[1])
    rounds = int(argv[2]) if len(argv) > 2 else 3
    print("load average before: %s" % open("/proc/loadavg").read().split()[:3])
    worst = 0.0
    for export in (False, True):
        for i in range(rounds):
            closed, status, left = one_round(build_dir, export)
            if export:
                worst = max(worst, closed)
            print("%-22s round %d: closed in %.3f s, status %s, left at the chosen name: %s" %
                  ("during the export" if export else "no export", i + 1, closed, status, left or "nothing"))
    print("load average after: %s" % open("/proc/loadavg").read().split()[:3])
    print("slowest close during the export: %.3f s (goal under 2 s): %s" % (worst, "met" if worst < 2 else "NOT MET"))
    return 0 if worst < 2 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
