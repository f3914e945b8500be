"""Connect to the simulator from the start page, see the device's tab and its connected status."""
import sys
import time

from tarvo_e2e import CMD_DOOR_STATUS, Session, wait


def main(build_dir):
    s = Session(build_dir, lang=2, devices=("127.0.0.1", "127.0.0.2"))
    try:
        assert wait("start tab", lambda: s.find("Tarvo Client", "page tab")), "no start tab"
        s.press("Connect")
        wait("tab 127.0.0.1", lambda: s.find("127.0.0.1", "page tab"))
        wait("connected text", lambda: s.text("Status:") == "Connected Device")
        assert s.find("Tarvo Client", "page tab", showing=False) is None, "start page still there"
        # The device really was asked: the opening request, then the polling.
        wait("polling reaches the device", lambda: s.sim_counts().get((0, CMD_DOOR_STATUS), 0) >= 2)
        wait("firmware shown", lambda: s.text("firmware") == "Firmware: TARVO-SIM 2.4.1")
        print("e2e connect: 1 passed, 0 failed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
