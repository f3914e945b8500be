"""Sixteen simulated devices at once against the real client under Xvfb, driven through the
accessibility bus. Prints the client's figures: CPU, resident memory (and its high-water mark),
threads, descriptors and the UI stalls, and checks the goals. Run through scripts/soak.sh.

  soak.py [--load] PHASE BUILD_DIR MINUTES SEED RESULTS_JSON     (PHASE: idle, work, batch, soak, shutdown, report)

--load runs one busy process per core beside each phase: the UI stall goal is then < 100 ms
instead of < 50 ms.

Phases:
  idle      16 devices connected, polling only, no faults: CPU share over one minute
  work      16 devices with the largest record log each (174,762 records): each log downloaded
            once as its device connects, then a minute of video from one device; memory after
            that work, with the 16 devices still polling
  batch     16 devices with the largest record log each: all sixteen downloaded at once by the All
            Devices window; the UI stalls from the press to the summary and the 10 s after it
  soak      the same under random faults (tarvo-devsim --random-faults) with the pictures
            refreshed continuously, for MINUTES
  release   every device but the last disconnected (the window keeps its last page and its
            connection): threads and descriptors back to their values with that one device
  shutdown  16 devices connected and the simulator stopped (SIGSTOP): closing the main window
            ends the program within 2 s
"""
import ctypes
import glob
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tarvo_e2e import Session, wait, walk  # noqa: E402

DEVICES = tuple("127.0.0.%d" % i for i in range(1, 17))
TICK = os.sysconf("SC_CLK_TCK")


class SoakSession(Session):
    """A session whose client writes its log (the stall reports) to a file. Its sixteen devices are
    sixteen buses, each with a MAC and a Device ID of its own, as a depot's are: one identity for
    all would make every download after the first a conflict with the one before."""

    def __init__(self, build_dir, **kw):
        super().__init__(build_dir, device_args=lambda i: ("--mac", "00-1a-2b-3c-4e-%02x" % (i + 1),
                                                           "--device-id", "SOAK-BUS-%02d" % (i + 1)), **kw)

    def close(self):
        display = self.env["DISPLAY"]
        super().close()
        # The next phase's X server takes the same display number once this one is gone.
        lock = "/tmp/.X%s-lock" % display.lstrip(":")
        wait("X server " + display + " gone", lambda: not os.path.exists(lock), 15)

    def spawn(self, argv, cwd=None, preexec=None):
        if os.path.basename(argv[0]) != "tarvo-client":
            return super().spawn(argv, cwd, preexec)
        self.log_path = os.path.join(self.tmp, "client.log")
        log = open(self.log_path, "w")
        # SOAK_WRAP runs the client under a tool (heaptrack, perf record ...) to see where it spends.
        wrap = os.environ.get("SOAK_WRAP", "").split()
        p = subprocess.Popen(wrap + argv, env=self.env, cwd=cwd, stdout=log, stderr=subprocess.STDOUT,
                             preexec_fn=preexec)
        self.procs.append(p)
        return p

    def sim(self):
        return self.procs[1]


def proc_figures(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICK  # utime + stime, seconds
    rss = hwm = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024.0
            elif line.startswith("VmHWM:"):
                hwm = int(line.split()[1]) / 1024.0  # the kernel's peak: nothing between samples is missed
    tasks = os.listdir("/proc/%d/task" % pid)
    return {
        "cpu": cpu,
        "rss_mb": rss,
        "hwm_mb": hwm,
        "threads": len(tasks),
        "pooled": sum(1 for t in tasks if task_name(pid, t) == POOLED),
        "fds": len(os.listdir("/proc/%d/fd" % pid)),
    }


# Qt's global QThreadPool names its threads so. Qt's raster paint engine fills large areas on it:
# it starts a thread when all are busy, up to its cap (the client sets one), and ends one after
# 30 s idle, so whether it is there depends on the painting just before, not on the devices. Each
# holds one eventfd (its event dispatcher's wakeup).
POOLED = "Thread (pooled)"


def task_name(pid, tid):
    try:
        with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
            return f.read().strip()
    except OSError:
        return None  # ended between the listing and the read


def outside_pool(f):
    """(threads, descriptors) without Qt's global thread pool and the eventfd of each of its threads."""
    return f["threads"] - f.get("pooled", 0), f["fds"] - f.get("pooled", 0)


def settled_figures(pid, done=lambda threads, fds: True, timeout=20.0):
    """Figures from two equal readings in a row (a pool thread seen starting before its eventfd
    is made would count one descriptor short), taken once done(threads, fds) holds outside the
    pool, or as they are after `timeout` seconds."""
    t0 = time.monotonic()
    before = None
    while True:
        f = proc_figures(pid)
        now = outside_pool(f)
        if (now == before and done(*now)) or time.monotonic() - t0 > timeout:
            f["settle_s"] = time.monotonic() - t0
            f["pool_cap"] = len(os.sched_getaffinity(pid))  # Qt's QThread::idealThreadCount()
            return f
        before = now
        time.sleep(0.25)


def device_links(pid, port):
    """The client's TCP connections established to the simulator's port."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    n = 0
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            w = line.split()
            if int(w[2].split(":")[1], 16) == port and w[3] == "01" and w[9] in inodes:
                n += 1
    return n


def one_link_figures(pid, port):
    """The figures with the one device's link up: under random faults it is down now and then, and
    a link down has a socket and a receive thread fewer."""
    return settled_figures(pid, lambda threads, fds: device_links(pid, port) == 1)


def wait_released(pid, port, start):
    """The figures once the released slots' threads have ended, with the last device's link up. A
    slot's threads end within a connect time-out and a synchronous UI call of their release, so a
    fixed sleep measures either mid-release or later than needed. What is still there after 20 s
    is reported as it is."""
    st, sf = outside_pool(start)
    return settled_figures(pid, lambda threads, fds: threads <= st and fds <= sf and device_links(pid, port) == 1)


def cpu_share(pid, seconds):
    a, t0 = proc_figures(pid)["cpu"], time.monotonic()
    time.sleep(seconds)
    return (proc_figures(pid)["cpu"] - a) / (time.monotonic() - t0)


def stalls(s):
    """The stall monitor's last report: longest stall (ms), stalls of 16 ms or more, of 50 ms or more.
    It reports every 10 s, so a phase waits that long before reading it."""
    time.sleep(10.5)
    best = None
    with open(s.log_path) as f:
        for line in f:
            m = re.search(r"longest UI stall (\d+) ms, stalls >= 16 ms: (\d+), >= 50 ms: (\d+)", line)
            if m:
                best = {"longest": int(m.group(1)), "over16": int(m.group(2)), "over50": int(m.group(3))}
    return best


def connect_all(s, after_first=None, after_each=None):
    """Connects the 16 devices from the page shown; a new device's page is shown once its tab is
    added, so after_each(i) acts on device i's page."""
    s.press("Connect")
    wait("tab 127.0.0.1", lambda: s.find("127.0.0.1", "page tab", showing=False), 15)
    if after_first:
        wait("device 1 polled", lambda: s.sim_counts().get((0, 6), 0) >= 1, 15)
        time.sleep(1)
        after_first()
    if after_each:
        after_each(1)
    for i in range(2, 17):
        s.set_text("IP: 4", str(i))
        s.press("Connect")
        wait("tab 127.0.0.%d" % i, lambda: s.find("127.0.0.%d" % i, "page tab", showing=False), 15)
        if after_each:
            after_each(i)
    wait("every device polled", lambda: all(s.sim_counts().get((d, 6), 0) >= 1 for d in range(16)), 30)


def device_tabs(s):
    """The device tabs open now, in one walk of the tree: a walk per address takes seconds with
    sixteen pages open, longer than the wait for a tab to go."""
    names = set()
    for n in walk(s.app):
        try:
            if n.getRoleName() == "page tab":
                names.add(n.name)
        except Exception:
            continue
    return [d for d in DEVICES if d in names]


def dismiss_messages(s):
    """Closes every message box still open (a refresh pressed on a page that was reconnecting
    leaves "The network disconnect!" up); a question is answered No. Returns the texts closed."""
    closed = []
    for _ in range(50):
        boxes = [w for w in s.windows() if w.name in s.messages()]
        if not boxes:
            break
        box = boxes[-1]  # the newest first: nested message loops end from the inside out
        name = box.name
        button = "OK" if s.find_in(box, "OK", "push button") else "No"
        try:
            s.press_in(box, button)
        except Exception as e:
            print("  (message box %r: %s)" % (name, e))
        closed.append(name)
        time.sleep(0.2)
    return closed


def disconnect_all(s):
    # The page shown after each disconnect is the next to go: with 16 tabs most of the tab bar
    # lies beyond its scroll buttons, where no click reaches.
    closed = dismiss_messages(s)
    if closed:
        print("  message boxes left open by the soak, closed: %d (%s)" % (len(closed), ", ".join(sorted(set(closed)))))
    # The window keeps its last page, and that page its connection: all but one go.
    for _ in range(16):
        left = device_tabs(s)
        if len(left) <= 1:
            break
        dismiss_messages(s)
        s.press("Disconnect")
        s.answer("Sure you want to disconnect from the network?", "Yes")
        wait("a tab fewer", lambda: len(device_tabs(s)) < len(left), 15)
    assert len(device_tabs(s)) == 1, "tabs left: %s" % device_tabs(s)


def close_window(display, title):
    """WM_DELETE_WINDOW to the main window, as a window manager's close button sends it."""
    wid = int(subprocess.run(["xdotool", "search", "--name", "^%s$" % title], env=dict(os.environ, DISPLAY=display),
                             capture_output=True, text=True).stdout.split()[0])
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]

    d = x.XOpenDisplay(display.encode())
    ev = ClientMessage()
    ev.type = 33  # ClientMessage
    ev.window = wid
    ev.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.format = 32
    ev.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, wid, 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


def phase_idle(build_dir, minutes, seed, r):
    """Polling only, no faults."""
    s = SoakSession(build_dir, lang=2, devices=DEVICES)
    try:
        pid = s.client.pid
        time.sleep(2)
        start = proc_figures(pid)
        connect_all(s)
        time.sleep(10)
        r["idle_cpu"] = cpu_share(pid, float(os.environ.get("SOAK_IDLE_SECONDS", "60")))
        f = proc_figures(pid)
        r["idle_rss_mb"], r["idle_hwm_mb"] = f["rss_mb"], f["hwm_mb"]
        print("idle: before connecting rss %.1f MB, threads %d, fds %d" % (start["rss_mb"], start["threads"], start["fds"]))
        print("idle, 16 devices polling: cpu %.1f %% of one core, rss %.1f MB" % (100 * r["idle_cpu"], r["idle_rss_mb"]))
    finally:
        s.close()


MAX_RECORDS = 174762


def step(what):
    """Marks a step with the wall-clock time the stall monitor writes beside each long stall."""
    print("  %s %s" % (time.strftime("%H:%M:%S"), what), flush=True)


def long_stalls(s):
    with open(s.log_path) as f:
        return [line.strip() for line in f if "UI stall" in line and "ended at" in line]


def phase_work(build_dir, minutes, seed, r):
    """The two things an operator does every day: the largest record log of every device downloaded
    once, and a minute of video from one device; then the memory with the 16 devices still polling."""
    s = SoakSession(build_dir, lang=2, devices=DEVICES, extra_sim_args=("--records", "max"),
                    extra_config="[Video]\nDir={tmp}/videos\n")
    try:
        pid = s.client.pid
        time.sleep(2)
        took = []

        def download(i):
            wait("device %d counted" % i, lambda: s.text("Total:") == str(MAX_RECORDS), 20)
            step("download from device %d" % i)
            path = os.path.join(s.tmp, "records-%d.txt" % i)
            t0 = time.monotonic()
            s.press("Download Record")
            s.file_dialog("Save As", path, "Save")
            step("  file chosen, request sent")
            s.answer("Download is done!", timeout=120)
            step("  done")
            took.append(time.monotonic() - t0)
            lines = 0
            with open(path, "rb") as f:
                for _ in f:
                    lines += 1
            if lines < 2:
                raise AssertionError("device %d: the record file has %d lines" % (i, lines))
            os.remove(path)  # sixteen of them would only fill the disk

        connect_all(s, after_each=download)
        after_downloads = proc_figures(pid)
        print("work: 16 largest record logs downloaded (%.1f s each on average, longest %.1f s); rss %.1f MB, "
              "peak %.1f MB" % (sum(took) / len(took), max(took), after_downloads["rss_mb"], after_downloads["hwm_mb"]))
        # A minute of video from channel 1 of the page shown (the last device).
        step("video")
        s.press("Video")
        wait("recording", lambda: s.find("Stop Video", "push button"))
        time.sleep(60)
        s.press("Stop Video")
        wait("recording stopped", lambda: s.find("Video", "push button"))
        videos = wait("video file", lambda: glob.glob(os.path.join(s.tmp, "videos", "Video-*.avi")), 15)
        size = os.path.getsize(videos[0])
        frames = None
        try:
            frames = int(subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                                         "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", videos[0]],
                                        capture_output=True, text=True, timeout=60).stdout.strip() or 0)
        except (OSError, ValueError, subprocess.TimeoutExpired):
            pass
        step("video stopped")
        time.sleep(10)  # what the work left behind is given back, or not
        last = proc_figures(pid)
        r["work"] = {"after_downloads": after_downloads, "last": last, "download_s": took, "video_bytes": size,
                     "video_frames": frames, "stall": stalls(s)}
        print("work: a minute of video (%.1f MB, %s frames); 10 s later rss %.1f MB, peak %.1f MB" %
              (size / 1048576.0, frames, last["rss_mb"], last["hwm_mb"]))
        print("work: UI stalls: %s" % r["work"]["stall"])
        for line in long_stalls(s):
            print("  " + line)
        if s.client.poll() is not None:
            raise AssertionError("the client ended during the work (status %s)" % s.client.returncode)
    finally:
        s.close()


def long_stall_ms(lines):
    return [int(re.search(r"UI stall (\d+) ms", line).group(1)) for line in lines]


def phase_batch(build_dir, minutes, seed, r):
    """What the depot does at the end of a day: every bus's largest log at once, by one batch."""
    s = SoakSession(build_dir, lang=2, devices=DEVICES, extra_sim_args=("--records", "max"))
    try:
        pid = s.client.pid
        time.sleep(2)
        connect_all(s)
        wait("every record count asked", lambda: all(s.sim_counts().get((d, 27), 0) >= 1 for d in range(16)), 30)
        time.sleep(3)  # the counts answered, the first pictures of every device in
        s.raise_window("Tarvo Client")
        s.click(wait("view menu", lambda: s.find("View", "menu item")), 10, 8)
        s.click(wait("all devices item", lambda: s.find("All Devices", "menu item")), 20, 8)
        devices = s.window("All Devices")
        folder = os.path.join(s.tmp, "batch")
        os.makedirs(folder)
        before = len(long_stalls(s))
        step("batch: sixteen largest logs at once")
        t0 = time.monotonic()
        s.press_in(devices, "Download Records")
        s.file_dialog("Choose the folder for the records", folder, "Choose", field="Directory:")
        s.answer("16 written, 0 failed, 0 not connected\n" + folder, timeout=600)
        took = time.monotonic() - t0
        step("batch: summary answered")
        time.sleep(10)  # the archive stores the sixteen downloads meanwhile
        written = sorted(os.listdir(folder))
        if len(written) != 16:
            raise AssertionError("the batch wrote %d files" % len(written))
        during = long_stalls(s)[before:]
        figures = proc_figures(pid)
        r["batch"] = {"seconds": took, "long": long_stall_ms(during), "hwm_mb": figures["hwm_mb"]}
        print("batch: 16 largest logs at once in %.1f s; UI stalls >= 50 ms meanwhile: %s; peak %.1f MB" %
              (took, r["batch"]["long"] or "none", figures["hwm_mb"]))
        for line in during:
            print("  " + line)
    finally:
        s.close()


def phase_soak(build_dir, minutes, seed, r):
    """Random faults and the pictures refreshed continuously, then every device disconnected."""
    period = 2000
    s = SoakSession(build_dir, lang=2, devices=DEVICES, extra_sim_args=("--random-faults", "%d:%d" % (seed, period)))
    try:
        pid = s.client.pid
        time.sleep(2)
        first = {}

        def warm_up_and_measure():
            # The first message box has Qt's icon loader open the icon theme's cache file, kept open
            # for the process's life: a question answered No opens it before the start figures.
            s.press("Disconnect")
            s.answer("Sure you want to disconnect from the network?", "No")
            first.update(one_link_figures(pid, s.port))

        connect_all(s, after_first=warm_up_and_measure)
        start = first  # one device connected: where the figures return once the other 15 are gone
        warm_until = time.monotonic() + 60
        end = time.monotonic() + 60 * minutes
        warm = None
        cpu0, t0 = proc_figures(pid)["cpu"], time.monotonic()
        i = refreshes = 0
        while time.monotonic() < end:
            # Both channels of the page shown; every reconnect after a fault refreshes its device's too.
            i += 1
            try:
                s.press("Refresh Image")
                refreshes += 1
            except Exception as e:
                print("  (refresh: %s)" % e)
            if warm is None and time.monotonic() >= warm_until:
                warm = proc_figures(pid)
                print("after warm-up: rss %.1f MB, threads %d, fds %d" % (warm["rss_mb"], warm["threads"], warm["fds"]))
            time.sleep(0.5)
            if s.client.poll() is not None:
                raise AssertionError("the client ended during the soak (status %s)" % s.client.returncode)
        last = proc_figures(pid)
        warm = warm or last
        r["soak_cpu"] = (last["cpu"] - cpu0) / (time.monotonic() - t0)
        print("end of soak (%.1f min, %d refresh presses): rss %.1f MB, threads %d, fds %d, cpu %.1f %% of one core" %
              (minutes, refreshes, last["rss_mb"], last["threads"], last["fds"], 100 * r["soak_cpu"]))
        disconnect_all(s)
        released = wait_released(pid, s.port, start)
        print("one device connected: threads %d, fds %d; all but that one disconnected (%.1f s after the last): "
              "threads %d, fds %d; of these in Qt's thread pool: %d, then %d" %
              (start["threads"], start["fds"], released["settle_s"], released["threads"], released["fds"],
               start["pooled"], released["pooled"]))
        r.update(start=start, warm=warm, last=last, released=released, stall=stalls(s))
        print("UI stalls: %s" % r["stall"])
        for line in long_stalls(s):
            print("  " + line)
    finally:
        s.close()


def seconds(value):
    return "not ended" if value is None else "%.3f s" % value


def phase_shutdown(build_dir, minutes, seed, r):
    """16 devices connected and the simulator stopped: closing the main window ends the program."""
    s = SoakSession(build_dir, lang=2, devices=DEVICES)
    try:
        connect_all(s)
        os.kill(s.sim().pid, signal.SIGSTOP)
        time.sleep(1.5)
        t0 = time.monotonic()
        close_window(s.env["DISPLAY"], "Tarvo Client")
        try:
            s.client.wait(10)
            r["close_s"] = time.monotonic() - t0
        except subprocess.TimeoutExpired:
            r["close_s"] = None
        os.kill(s.sim().pid, signal.SIGCONT)
        r["close_status"] = s.client.returncode
        print("close with 16 stalled devices: %s, status %s" % (seconds(r["close_s"]), r["close_status"]))
    finally:
        s.close()


def report(r):
    failures = []

    def goal(name, ok):
        print("  %-66s %s" % (name, "ok" if ok else "MISSED"))
        if not ok:
            failures.append(name)

    print("goals:")
    warm, last, start, released = r["warm"], r["last"], r["start"], r["released"]
    work = r["work"]
    # The high-water marks of the kernel: the peak of each client process, not of the samples.
    peak = max(work["last"]["hwm_mb"], last["hwm_mb"], r.get("idle_hwm_mb", 0))
    goal("peak resident memory with 16 devices <= 80 MB (VmHWM %.1f MB)" % peak, peak <= 80)
    goal("resident memory after 16 largest downloads and a minute of video <= 80 MB (%.1f MB)" %
         work["last"]["rss_mb"], work["last"]["rss_mb"] <= 80)
    goal("resident memory at the end of the soak <= 80 MB (%.1f MB)" % last["rss_mb"], last["rss_mb"] <= 80)
    growth = (last["rss_mb"] - warm["rss_mb"]) / warm["rss_mb"]
    goal("memory growth over the run < 5 %% (%.1f %%)" % (100 * growth), growth < 0.05)
    # Qt's global thread pool is bounded by its cap (one thread per core) and follows the painting;
    # everything else, ours and Qt's, must be back exactly.
    (st, sf), (rt, rf) = outside_pool(start), outside_pool(released)
    cap = released.get("pool_cap", os.cpu_count())
    goal("threads back to start (%d -> %d; outside Qt's thread pool %d -> %d, pool %d -> %d of at most %d)" %
         (start["threads"], released["threads"], st, rt, start.get("pooled", 0), released.get("pooled", 0), cap),
         rt == st and released.get("pooled", 0) <= cap)
    goal("descriptors back to start (%d -> %d; without the pool's eventfds %d -> %d)" %
         (start["fds"], released["fds"], sf, rf), rf == sf)
    runs = [x for x in (work["stall"], r["stall"]) if x]
    longest = max(x["longest"] for x in runs) if len(runs) == 2 else None
    over16 = sum(x["over16"] for x in runs)
    bound = 100 if r.get("load") else 50
    goal("no UI stall >= %d ms over the work and the soak%s (longest %s ms; %d stalls >= 16 ms)" %
         (bound, ", a busy process per core beside" if r.get("load") else "", longest, over16),
         longest is not None and longest < bound)
    if "batch" in r:
        batch = r["batch"]["long"]
        goal("no UI stall >= %d ms while 16 devices download at once%s (%s)" %
             (bound, ", a busy process per core beside" if r.get("load") else "",
              "longest %d ms" % max(batch) if batch else "none >= 50 ms"), all(ms < bound for ms in batch))
    goal("idle CPU < 5 %% of one core (%.1f %%)" % (100 * r["idle_cpu"]), r["idle_cpu"] < 0.05)
    goal("closing with 16 stalled devices ends within 2 s (%s)" % seconds(r["close_s"]),
         r["close_s"] is not None and r["close_s"] <= 2.0)
    goal("exit status 0 after that close (%s)" % r["close_status"], r["close_status"] == 0)
    print("soak: %d goals missed" % len(failures))
    return 1 if failures else 0


PHASES = {"idle": phase_idle, "work": phase_work, "batch": phase_batch, "soak": phase_soak,
          "shutdown": phase_shutdown}


def start_load():
    """One busy process per core, each in a loop that never sleeps."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 1)]


def stop_load(busy):
    for p in busy:
        p.kill()
    for p in busy:
        p.wait()


def main(argv):
    """soak.py [--load] PHASE BUILD_DIR MINUTES SEED RESULTS_JSON: each phase runs in a session bus of
    its own (the accessibility bus does not outlive its X server), adding its figures to RESULTS_JSON."""
    load = "--load" in argv
    argv = [a for a in argv if a != "--load"]
    phase, build_dir, minutes, seed, results = argv[1], os.path.abspath(argv[2]), float(argv[3]), int(argv[4]), argv[5]
    r = {}
    if os.path.exists(results) and os.path.getsize(results) > 0:
        with open(results) as f:
            r = json.load(f)
    if phase == "report":
        return report(r)
    # The stall monitor (a 5 ms timer) is measurement, not the client, and only the soak phase reads
    # it: the idle CPU share is taken without it.
    if phase != "idle":
        os.environ["QT_LOGGING_RULES"] = "tarvo.stall.debug=true"
    r["load"] = load
    busy = start_load() if load else []
    try:
        PHASES[phase](build_dir, minutes, seed, r)
    finally:
        stop_load(busy)
    with open(results, "w") as f:
        json.dump(r, f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
