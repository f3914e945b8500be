"""One operator's walk through every main feature of the real client against the real simulator:
two devices, live values, pictures, a short video, records as text and as a workbook, network and
device parameters, count lines, a system upload with its progress window, and a disconnect.
Each step is checked in the files written and in what the simulator received.

    dbus-run-session -- /usr/bin/python3 test_walk.py BUILD_DIR [--shots DIR]

With --shots, the README's pictures are saved into DIR along the way."""
import glob
import os
import re
import struct
import subprocess
import sys
import time

import openpyxl

from tarvo_e2e import (CMD_CHANNEL_PICTURE, CMD_DOOR_STATUS, CMD_SET_NETWORK, CMD_SET_PARAMS, CMD_SYSTEM_UPGRADE,
                       Session, recorded_frames, wait, walk)

NETWORK_DEVICE_NAME = 116
PARAM_ALARM_NUMBER = 36
CH1 = 288
LINE1_Y, LINE2_Y = 48, 52


def fnv1a(data):
    h = 1469598103934665603
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


class Walk:
    def __init__(self, build_dir, shots=None):
        self.shots = shots
        self.out = None
        self.passed = 0
        self.build_dir = build_dir

    def check(self, what, ok):
        if not ok:
            raise AssertionError(what)
        self.passed += 1

    def shoot(self, name, node=None, pad=0, scale=70):
        """A picture for the README: the screen, cut to `node` when given."""
        if not self.shots:
            return
        full = os.path.join(self.s.tmp, "screen.png")
        self.s.screenshot(full)
        target = os.path.join(self.shots, name + ".png")
        args = ["convert", full]
        if node is not None:
            x, y, w, h = self.s.extents(node)
            args += ["-crop", "%dx%d+%d+%d" % (w + 2 * pad, h + 2 * pad, max(0, x - pad), max(0, y - pad)), "+repage"]
        args += ["-resize", "%d%%" % scale, "-colors", "64", "-strip", "PNG8:" + target]
        subprocess.run(args, check=True)

    def shoot_text(self, name, lines):
        """A file's first lines as a terminal would show them, for the README."""
        if not self.shots:
            return
        body = "\n".join(lines)
        subprocess.run(["convert", "-background", "#1e1e1e", "-fill", "#d0d0d0", "-font", "DejaVu-Sans-Mono",
                        "-pointsize", "12", "-border", "8", "-bordercolor", "#1e1e1e", "label:" + body,
                        "-colors", "16", "-strip", "PNG8:" + os.path.join(self.shots, name + ".png")],
                       check=True, capture_output=True)

    def picture_crop(self, path):
        """The live page's picture area from a fresh screenshot."""
        full = os.path.join(self.s.tmp, "pictures-full.png")
        self.s.screenshot(full)
        x, y, w, h = self.s.extents(self.s.find("pictures"))
        subprocess.run(["convert", full, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "gray",
                        "-depth", "8", "gray:" + path], check=True)
        with open(path, "rb") as f:
            return f.read()

    def run(self):
        self.out = None
        s = self.s = Session(self.build_dir, lang=2, devices=("127.0.0.1", "127.0.0.2"),
                             extra_config="[Video]\nDir={tmp}/videos\n")
        try:
            self.walk()
        finally:
            s.close()

    def walk(self):
        s = self.s
        out = os.path.join(s.tmp, "out")
        os.makedirs(out)
        # The configuration was written before the folder existed: the client makes it when missing.
        video_dir = os.path.join(s.tmp, "videos")
        self.shoot("start", s.window("Tarvo Client"), scale=50)

        # Two devices, each in its own tab.
        s.press("Connect")
        wait("tab 127.0.0.1", lambda: s.find("127.0.0.1", "page tab"))
        wait("first device connected", lambda: s.text("Status:") == "Connected Device")
        s.set_text("IP: 4", "2")
        s.press("Connect")
        wait("tab 127.0.0.2", lambda: s.find("127.0.0.2", "page tab"), 15)
        wait("second device connected", lambda: s.text("Status:") == "Connected Device")
        wait("second device polled", lambda: s.sim_counts().get((1, CMD_DOOR_STATUS), 0) >= 1)
        self.check("two tabs", s.find("127.0.0.1", "page tab", showing=False) is not None)
        s.select_tab("127.0.0.1")

        # Live values move: the device clock runs and the bus drives on.
        clock = wait("clock", lambda: s.text("clock") if s.text("clock") != "0000-00-00  00:00:00" else None)
        lng = s.text("Lng:")
        wait("clock moves", lambda: s.text("clock") != clock, 5)
        wait("position moves", lambda: s.text("Lng:") != lng, 8)
        self.check("firmware shown", s.text("firmware") == "Firmware: TARVO-SIM 2.4.1")
        total = int(wait("record count", lambda: s.text("Total:") if s.text("Total:") != "0" else None, 8))

        # Pictures: both channels arrive after connecting; Refresh Image brings a newer scene.
        first = wait("pictures arrive", lambda: (lambda b: b if len(set(b)) > 16 else None)(
            self.picture_crop(os.path.join(s.tmp, "p1.gray"))), 15)
        if self.shots:
            # Channel 2's picture may come a moment later: the picture shows both.
            wait("both channels' pictures", lambda: (lambda b: len(set(b[len(b) // 2:])) > 16)(
                self.picture_crop(os.path.join(s.tmp, "p0.gray"))), 15)
        self.shoot("live-page", s.window("Tarvo Client"))
        asked = s.sim_counts().get((0, CMD_CHANNEL_PICTURE), 0)
        s.press("Refresh Image")
        wait("refresh reaches the device", lambda: s.sim_counts().get((0, CMD_CHANNEL_PICTURE), 0) > asked)
        wait("refreshed picture shown", lambda: self.picture_crop(os.path.join(s.tmp, "p2.gray")) != first, 10)

        # A few seconds of video from channel 1.
        s.press("Video")
        wait("recording", lambda: s.find("Stop Video", "push button"))
        wait("frames recorded", lambda: recorded_frames(video_dir) >= 5, 20)
        self.shoot("recording", s.find("pictures").parent)
        wait("more frames recorded", lambda: recorded_frames(video_dir) >= 10, 20)
        s.press("Stop Video")
        wait("recording stopped", lambda: s.find("Video", "push button"))
        videos = wait("video file", lambda: glob.glob(os.path.join(video_dir, "Video-*.avi")), 10)
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", videos[0]],
                               capture_output=True, text=True, check=True).stdout.strip().split(",")
        self.check("video is 360x288 MJPEG: %s" % probe, probe[:3] == ["mjpeg", "360", "288"])
        self.check("video has frames: %s" % probe, int(probe[3]) >= 3)

        # Records as a text file, into a folder where a killed recording and a killed download
        # left their partials: the first file written there keeps the recording's frames under its
        # name and removes the other.
        text_path = os.path.join(out, "records.txt")
        killed_video = os.path.join(out, ".tarvo-part-k1ll3d-Video-2026-1-2-3-4-5.avi")
        killed_text = os.path.join(out, ".tarvo-part-k1ll3d-records-old.txt")
        with open(killed_video, "wb") as f:  # the head of an AVI whose header counts one frame
            f.write(b"RIFF" + struct.pack("<I", 1000) + b"AVI LIST" + bytes(32) + struct.pack("<I", 1) + bytes(16))
        with open(killed_text, "wb") as f:
            f.write(b"half a file")
        for p in (killed_video, killed_text):
            os.utime(p, (time.time() - 3600, time.time() - 3600))
        s.press("Download Record")
        s.file_dialog("Save As", text_path, "Save")
        s.answer("Download is done!")
        self.check("a killed recording keeps its frames under its name",
                   os.path.exists(os.path.join(out, "Video-2026-1-2-3-4-5.avi")) and not os.path.exists(killed_video))
        self.check("a killed download's partial is gone", not os.path.exists(killed_text))
        with open(text_path, "rb") as f:
            data = f.read()
        lines = data.split(b"\r\n")
        self.check("text file has CR LF line ends", data.count(b"\r\n") == data.count(b"\n") and data.count(b"\n") > 0)
        self.check("text heading", lines[0].startswith(b"RecordID|Type|Time|"))
        text_rows = [l.split(b"|") for l in lines[2:] if l]
        # Records of a type without a name get no line, so there are at most `total`.
        self.check("record lines (%d for %d records)" % (len(text_rows), total), 0 < len(text_rows) <= total)
        self.check("eleven fields a line", all(len(r) == 11 for r in text_rows))
        self.text_rows = text_rows
        self.shoot_text("records-text", ["$ head -12 records.txt"] +
                        [l.decode("ascii", "replace").replace("%", "%%") for l in lines[:12]])

        # Records as a workbook.
        book_path = os.path.join(out, "records.xlsx")
        s.find("excel", "radio button").queryAction().doAction(0)
        s.press("Download Record")
        s.file_dialog("Save As", book_path, "Save")
        s.answer("Download is done!")
        sheet = openpyxl.load_workbook(book_path).active
        self.check("workbook title merged over A1:L1", "A1:L1" in [str(r) for r in sheet.merged_cells.ranges])
        rows = [r for r in sheet.iter_rows(min_row=3, values_only=True) if any(v is not None for v in r)]
        self.check("one workbook row per record (%d rows, %d records)" % (len(rows), total), len(rows) == total)
        if self.shots:
            table = [[str(v if v is not None else "").strip() for v in r[:6] + r[6:9:2] + r[10:11]]
                     for r in sheet.iter_rows(min_row=2, max_row=12, values_only=True)]
            widths = [max(len(r[i]) for r in table) for i in range(len(table[0]))]
            self.shoot_text("records-workbook", ["records.xlsx read back with openpyxl (sheet %r)" % sheet.title] +
                            [" | ".join(c.ljust(w) for c, w in zip(r, widths)).replace("%", "%%") for r in table])
        book_times = [str(r[2]).strip() for r in rows]
        text_times = iter(book_times)
        self.check("every text line is a workbook row, in order",
                   all(any(t == r[2].decode() for t in text_times) for r in self.text_rows))

        # Network parameters: read from the device, one changed and set.
        s.press("Parameter Set")
        settings = s.window("Parameter Setting")
        wait("network record read", lambda: s.text("Device Name:") == "TARVO-BUS-0417")
        self.check("MAC shown", s.text("MAC:") == "00-1a-2b-3c-4d-5e")
        s.set_text("Device Name:", "E2E-BUS-7")
        s.press("Set Network Param")
        s.answer("Network parameter set succeed.")
        last = bytes.fromhex(wait("network set received", lambda: s.sim_fact(0, "last") and
                                  s.sim_fact(0, "last")[0] == str(CMD_SET_NETWORK) and s.sim_fact(0, "last"))[1])
        name = last[NETWORK_DEVICE_NAME:NETWORK_DEVICE_NAME + 64].split(b"\0")[0]
        self.check("device received the new name: %r" % name, name == b"E2E-BUS-7")

        # Device parameters: the alarm number.
        s.select_tab("Device Param Setting")
        wait("parameter record read", lambda: s.text("Alarm Num:") == "65")
        s.set_text("Alarm Num:", "77")
        s.press("Set Device Param")
        s.answer("Detect parameter set succeed.")
        wait("param set counted", lambda: s.sim_fact(0, "param-sets") == ["1"])

        # Count lines on channel 1: line 1 at row 100, line 2 at row 200, then Set.
        s.select_tab("CH1 Param Setting")
        editor = wait("count-line picture", lambda: s.find("count-line picture"))
        _, _, _, h = s.extents(editor)
        inner = h - 2  # a one-pixel frame around the 288 picture rows
        s.press("upLine")
        s.click(editor, 60, 1 + (100 * inner + 287) // 288)
        s.press("downLine")
        s.click(editor, 60, 1 + (200 * inner + 287) // 288)
        time.sleep(0.3)  # no refusal may show: a short span
        self.check("no refusal shown: %s" % s.messages(), not [m for m in s.messages() if "Count line" in m])
        self.shoot("count-lines", settings)
        s.press("Set CH1 Detect Param")
        s.answer("Detect parameter set succeed.")
        wait("second param set", lambda: s.sim_fact(0, "param-sets") == ["2"])
        params = bytes.fromhex([w for w in s.sim_lines() if w[:4] == ["device", "0", "last", str(CMD_SET_PARAMS)]][0][4])
        line1, line2 = struct.unpack_from("<ii", params, CH1 + LINE1_Y)
        self.check("count lines at 100 and 200, got %d %d" % (line1, line2), (line1, line2) == (100, 200))
        alarm = struct.unpack_from("<i", params, PARAM_ALARM_NUMBER)[0]
        self.check("the channel Set carries the device page's alarm number: %d" % alarm, alarm == 77)
        self.check("the device's own head comes back", params[0:4] == bytes([0xA0, 0xA1, 0xA2, 0xA3]))

        # A system upload with the progress window.
        image = os.path.join(out, "system.bin")
        payload = bytes(range(256)) * (64 * 1024)  # 16 MiB: some seconds of blocks, long enough to see the window
        with open(image, "wb") as f:
            f.write(payload)
        s.raise_window("Tarvo Client")
        s.press("Update System")
        s.file_dialog("Open", image, "Open")
        seen = {"progress": False}

        def progress_or_done():
            if s.find_in_windows("progress"):
                seen["progress"] = True
                window = s.find_in_windows("progress")
                # Once its line says how far the image got, so the picture shows what the window tells.
                line = window and [n for n in walk(window) if n.getRoleName() == "label" and
                                   re.search(r"[1-9][0-9]* %", n.name)]
                if self.shots and line and not seen.get("shot"):
                    self.shoot("progress", window, pad=24, scale=100)
                    seen["shot"] = True
            return s.find_in_windows("Update system success, Please Wait Device Restart!")
        wait("upload finished", progress_or_done, 60)
        self.check("progress window shown during the upload", seen["progress"])
        s.answer("Update system success, Please Wait Device Restart!")
        self.check("progress window closed", not s.find_in_windows("progress"))
        up = wait("upload received", lambda: s.sim_fact(0, "last-upload"))
        self.check("device received the image byte for byte: %s" % up,
                   up == [str(CMD_SYSTEM_UPGRADE), str(len(payload)), str(fnv1a(payload))])

        if self.shots:
            # All Devices: both devices in one table.
            s.raise_window("Tarvo Client")
            s.click(wait("view menu", lambda: s.find("View", "menu item")), 10, 8)
            s.click(wait("all devices item", lambda: s.find("All Devices", "menu item")), 20, 8)
            devices = s.window("All Devices")
            s.press_in(devices, "Set Time")
            wait("time set on both", lambda: s.find_in(devices, "Time set: 2 of 2 devices show the PC's time"), 15)
            self.shoot("all-devices", devices)

        # Disconnect the second device: its tab goes and the simulator hears no more from it.
        s.raise_window("Tarvo Client")
        s.select_tab("127.0.0.2")
        s.press("Disconnect")
        s.answer("Sure you want to disconnect from the network?", "Yes")
        wait("tab 127.0.0.2 gone", lambda: s.find("127.0.0.2", "page tab", showing=False) is None)
        # A poll sent before the disconnect may still be counted, and the simulator writes its
        # counts every 200 ms: a span for those, nothing to wait for.
        time.sleep(1.5)
        before = s.sim_counts().get((1, CMD_DOOR_STATUS), 0)
        time.sleep(2.5)  # no poll may come: a span of several poll periods
        self.check("no polling after disconnect", s.sim_counts().get((1, CMD_DOOR_STATUS), 0) == before)
        self.check("the first device is still polled", s.sim_counts().get((0, CMD_DOOR_STATUS), 0) > 0)


def main(argv):
    build_dir = argv[1]
    shots = None
    if len(argv) > 3 and argv[2] == "--shots":
        shots = os.path.abspath(argv[3])
        os.makedirs(shots, exist_ok=True)
    w = Walk(build_dir, shots)
    start = time.time()
    w.run()
    print("e2e walk: %d passed, 0 failed (%.0f s)" % (w.passed, time.time() - start))


if __name__ == "__main__":
    main(sys.argv)
