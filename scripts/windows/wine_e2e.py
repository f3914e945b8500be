"""The Windows client end to end under Wine, against the Linux simulator on loopback, beside the
Linux client doing the same: each is started with --connect, shows the pictures, downloads the
records as text and as a workbook and records a video, into folders named in Chinese. The files
of the two must be the same byte for byte (a workbook part by part, but for the time it was
written, which libxlsxwriter stamps in).

Wine has no accessibility bus: the client is driven as a person at the keyboard drives it, by its
access keys, the Tab key and the file dialog's name field (filled from the clipboard), through
xdotool and xclip on the X server (DISPLAY), and seen through screenshots and the files it writes.

    python3 wine_e2e.py DIST_DIR LINUX_BUILD_DIR

DIST_DIR is build-win/dist (scripts/windows.sh); WINEPREFIX names a prefix already started."""
import calendar
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from tarvo_e2e import (CMD_CHANNEL_PICTURE, CMD_DOOR_STATUS, CMD_RECORDS, free_port,  # noqa: E402
                       recorded_frames, wait)

# The access keys of the Chinese live page (AccessKeys.cpp gives each button a letter of its
# English caption): Download Record and channel 1's Video.
KEY_DOWNLOAD, KEY_VIDEO = "alt+o", "alt+b"
# The Tab presses from a window without a focus widget to the txt radio button: the tab bar, the
# four parts of the address, port, user, password, Connect, Disconnect, Set Time, Reset Counter.
TABS_TO_TXT = 13
CHINESE_LANG = 1
# Windows' own file dialogs, as the operator gets them; TARVO_E2E_DIALOGS=":dialogs=none" gives
# Qt's, to tell a fault of the native dialog from one after it.
DIALOGS = os.environ.get("TARVO_E2E_DIALOGS", "")


def xdo(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True).stdout.split()


def visible_windows():
    # By class: Wine's file dialog has no title.
    return set(xdo("search", "--onlyvisible", "--class", "."))


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), check=True)


def paste_text(text):
    """Into the field with the keyboard's focus, by the clipboard: xdotool's typing of characters
    the keyboard map lacks (Chinese) loses some under Wine. The field's text is selected by End and
    shift+Home: a Win32 edit control under Wine does not take ctrl+a as select-all."""
    subprocess.run(["xclip", "-selection", "clipboard"], input=text.encode(), check=True)
    key("End", "shift+Home", "ctrl+v")


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)


def gray(png, raw):
    """The screenshot as 8-bit gray bytes, with its width."""
    subprocess.run(["convert", png, "-colorspace", "gray", "-depth", "8", "gray:" + raw], check=True)
    width = int(subprocess.run(["identify", "-format", "%w", png], capture_output=True, text=True, check=True).stdout)
    with open(raw, "rb") as f:
        return f.read(), width


def first_difference(a, b):
    return next(i for i in range(min(len(a), len(b)) + 1) if i == min(len(a), len(b)) or a[i] != b[i])


def workbook_parts(data):
    """A workbook's parts in their order, each byte for byte, but for the time it was written
    (docProps/core.xml: libxlsxwriter stamps it with the clock), which must be one of this run."""
    parts = []
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for name in z.namelist():
            body = z.read(name)
            if name == "docProps/core.xml":
                stamps = re.findall(rb"<dcterms:(?:created|modified) [^>]*>([^<]*)<", body)
                if len(stamps) != 2 or any(abs(time.time() - calendar.timegm(time.strptime(t.decode(), "%Y-%m-%dT%H:%M:%SZ"))) > 3600
                                           for t in stamps):
                    raise AssertionError("docProps/core.xml has no time of this run: %r" % stamps)
                body = re.sub(rb"(<dcterms:(?:created|modified) [^>]*>)[^<]*<", rb"\1(written)<", body)
            parts.append((name, body))
    return parts


class Run:
    """One client (Linux or Windows) against a simulator of its own with the same records."""

    def __init__(self, name, tmp, linux_build):
        self.name = name
        self.dir = os.path.join(tmp, name)
        os.makedirs(self.dir)
        self.port = free_port()
        self.state = os.path.join(self.dir, "sim.state")
        # The default records (every type, negative and out-of-range values, Chinese words in the
        # text file), the same for both simulators.
        self.sim = subprocess.Popen([os.path.join(linux_build, "devsim", "tarvo-devsim"), "--device",
                                     "127.0.0.1:%d" % self.port, "--seed", "1", "--state-file", self.state],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Downloads and recordings go to folders named in Chinese.
        self.out = os.path.join(self.dir, "下载的记录")
        self.videos = os.path.join(self.dir, "录像")
        os.makedirs(self.out)
        self.client = None
        self.passed = 0
        self.text = self.book = None  # the files downloaded, kept as they come

    def check(self, what, ok):
        if not ok:
            screenshot(os.path.join(self.dir, "failed.png"))  # kept with TARVO_KEEP_E2E=1
            raise AssertionError("%s: %s" % (self.name, what))
        self.passed += 1

    def sim_count(self, code):
        try:
            with open(self.state) as f:
                for line in f:
                    w = line.split()
                    if len(w) == 6 and w[:3] == ["device", "0", "code"] and w[3] == str(code):
                        return int(w[5])
        except FileNotFoundError:
            pass
        return 0

    def config(self, video_dir):
        return ("[Language]\r\nLang=%d\r\n[Network]\r\nIP=127.0.0.1\r\nPort=%d\r\n[Video]\r\nDir=%s\r\n" %
                (CHINESE_LANG, self.port, video_dir))

    def start(self, argv, env):
        before = visible_windows()
        self.client = subprocess.Popen(argv + ["--connect", "127.0.0.1:%d" % self.port], env=env, cwd=self.dir,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.main = wait("%s: the main window" % self.name,
                         lambda: [w for w in xdo("search", "--onlyvisible", "--name", "^Tarvo Client$")
                                  if w not in before], 90)[0]

    def focus_main(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.main], check=True)

    def wait(self, what, fn, timeout):
        try:
            return wait("%s: %s" % (self.name, what), fn, timeout)
        except AssertionError:
            screenshot(os.path.join(self.dir, "failed.png"))  # kept with TARVO_KEEP_E2E=1
            raise

    def download(self, path):
        """Download Record by its key, the path given to the file dialog, the message answered."""
        self.focus_main()
        known = visible_windows()
        key(KEY_DOWNLOAD)
        dialog = self.wait("the file dialog", lambda: sorted(visible_windows() - known), 30)
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog[0]], check=True)
        time.sleep(0.5)  # the dialog's name field takes the keys once it has drawn: nothing says when
        paste_text(self.dialog_path(path))
        key("Return")
        # The file lands whole under its name, then the message says so: the one window open
        # beside the main window (the dialog and whatever it opened are gone by then).
        self.wait("the file written", lambda: os.path.isfile(path), 60)
        box = self.wait("the message that the download is done",
                        lambda: (lambda new: new if len(new) == 1 else None)(sorted(visible_windows() - known)), 30)[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", box], check=True)
        key("Return")
        self.wait("the message closed", lambda: visible_windows() <= known, 15)
        with open(path, "rb") as f:
            return f.read()

    def walk(self, shots):
        self.wait("the device polled", lambda: self.sim_count(CMD_DOOR_STATUS) >= 2, 60)
        self.wait("both channels' pictures asked", lambda: self.sim_count(CMD_CHANNEL_PICTURE) >= 2, 60)
        self.pictures(shots)

        # A recording of channel 1 into the configured folder.
        self.focus_main()
        key(KEY_VIDEO)
        self.wait("frames recorded", lambda: recorded_frames(self.videos) >= 10, 60)
        self.focus_main()
        key(KEY_VIDEO)
        videos = self.wait("the video file", lambda: glob.glob(os.path.join(self.videos, "Video-*.avi")), 30)
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", videos[0]],
                               capture_output=True, text=True, check=True).stdout.strip().split(",")
        self.check("ffprobe reads a 360x288 MJPEG video: %s" % probe, probe[:3] == ["mjpeg", "360", "288"])
        self.check("with its frames: %s" % probe, int(probe[3]) >= 10)

        # The text file first, txt being checked at start. The window has no focus widget then or
        # after (an access key presses its button without focusing it), and the focus chain (the
        # order the page makes its widgets) reaches the checked txt after TABS_TO_TXT steps, the
        # unchecked excel beside it skipped: the arrow checks excel.
        text = self.text = self.download(os.path.join(self.out, "记录.txt"))
        self.check("a text file with CR LF lines", text.count(b"\r\n") > 2 and text.count(b"\n") == text.count(b"\r\n"))
        self.check("its heading in Chinese (GBK)", text.startswith("记录编号|记录类型|".encode("gbk")))
        # The simulator writes what it received every 200 ms.
        self.wait("the records asked", lambda: self.sim_count(CMD_RECORDS) >= 1, 10)
        self.check("the records asked once", self.sim_count(CMD_RECORDS) == 1)
        self.focus_main()
        key(*["Tab"] * TABS_TO_TXT, "Right")
        book = self.download(os.path.join(self.out, "记录.xlsx"))
        self.check("a workbook (a zip)", book[:4] == b"PK\x03\x04")
        self.book = book
        return text, book

    def pictures(self, shots):
        """The live pictures are drawn: two screenshots differ over a picture-sized area, far more
        than the page's moving texts (clock, position) could change."""
        first = os.path.join(shots, self.name + "-pictures.png")
        screenshot(first)
        before, width = gray(first, first + ".gray")
        second = os.path.join(shots, self.name + "-pictures-later.png")

        def changed():
            screenshot(second)
            after, _ = gray(second, second + ".gray")
            moved = [i for i in range(len(after)) if after[i] != before[i]]
            return (moved, after) if len(moved) > 20000 else None
        moved, after = self.wait("the pictures drawn and moving", changed, 60)
        xs = [i % width for i in moved]
        ys = [i // width for i in moved]
        w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
        self.check("the change covers a picture (%dx%d)" % (w, h), w >= 360 and h >= 288)
        self.check("in many grays", len({after[i] for i in moved}) > 32)

    def close(self):
        for p in (self.client, self.sim):
            if p is None:
                continue
            p.terminate()
            try:
                p.wait(20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class LinuxRun(Run):
    def launch(self, linux_build):
        app = os.path.join(self.dir, "程序")
        os.makedirs(app)
        exe = os.path.join(app, "tarvo-client")
        shutil.copy2(os.path.join(linux_build, "app", "tarvo-client"), exe)
        with open(os.path.join(app, "ClientConfig.ini"), "w", encoding="utf-8") as f:
            f.write(self.config(self.videos))
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CONFIG_DIRS", "config-system"), ("XDG_STATE_HOME", "state")):
            env[var] = os.path.join(self.dir, sub)
        self.start([exe], env)

    def dialog_path(self, path):
        return path


class WineRun(Run):
    def launch(self, dist):
        # The package as it is, copied into a folder named in Chinese.
        app = os.path.join(self.dir, "程序")
        shutil.copytree(dist, app)
        with open(os.path.join(app, "ClientConfig.ini"), "w", encoding="utf-8") as f:
            f.write(self.config(self.dialog_path(self.videos)))
        # What an earlier run kept (devices, window, the records archive) never reaches this one.
        for d in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "*",
                                        "tarvo-client")):
            shutil.rmtree(d)
        env = dict(os.environ)
        # The package finds its DLLs and Qt's plugins beside the program, or fails here.
        for var in ("WINEPATH", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM"):
            env.pop(var, None)
        # Wine's GDI leaves line edits' text unpainted: Qt's FreeType engine draws it, as
        # scripts/windows.sh runs the client under Wine.
        self.start(["wine", os.path.join(app, "tarvo-client.exe"), "-platform", "windows:fontengine=freetype" + DIALOGS], env)

    def dialog_path(self, path):
        return "Z:" + path.replace("/", "\\")


def main(dist, linux_build):
    tmp = tempfile.mkdtemp(prefix="tarvo-wine-e2e-")
    start = time.time()
    runs = {}
    failed = []
    passed = 0
    try:
        # Each run goes as far as it can; the files both wrote are compared even when a later step
        # of one failed.
        for cls, where in ((LinuxRun, linux_build), (WineRun, dist)):
            run = runs[cls.__name__] = cls("linux" if cls is LinuxRun else "windows", tmp, linux_build)
            try:
                run.launch(where)
                run.walk(tmp)
            except AssertionError as e:
                failed.append(str(e))
            finally:
                run.close()
            passed += run.passed
        linux, windows = runs["LinuxRun"], runs["WineRun"]
        if linux.text is not None and windows.text is not None:
            if linux.text == windows.text:
                passed += 1
            else:
                failed.append("the text files differ: Linux %d bytes, Windows %d bytes, first at byte %d" %
                              (len(linux.text), len(windows.text), first_difference(linux.text, windows.text)))
        if linux.book is not None and windows.book is not None:
            a, b = workbook_parts(linux.book), workbook_parts(windows.book)
            if a == b:
                passed += 1
            else:
                da, db = dict(a), dict(b)
                failed.append("the workbooks differ in %s (parts %s and %s)" %
                              ([n for n in sorted(set(da) | set(db)) if da.get(n) != db.get(n)],
                               [n for n, _ in a], [n for n, _ in b]))
        for f in failed:
            print("FAILED:", f)
        print("wine e2e: %d passed, %d failed (%.0f s)" % (passed, len(failed), time.time() - start))
        return 1 if failed else 0
    finally:
        if os.environ.get("TARVO_KEEP_E2E"):
            print("kept", tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
