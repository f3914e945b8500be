"""The real client recording from one simulated device under Xvfb: resident memory before and
after the first Video press (and the kernel's high-water mark), and the client's CPU per
recorded frame, taken as the CPU of a recording stretch less that of as long a stretch of the
same page not recording; then what one repaint of a small picture costs on the same display, the
client's picture area against a bare Qt widget (bench/camera/repaint_floor.cpp).
    dbus-run-session -- /usr/bin/python3 bench/camera/recording_figures.py [BUILD_DIR] [SECONDS]"""
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from tarvo_e2e import Session, wait  # noqa: E402


def status(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0  # MB
    return -1.0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_cpu(pid):
    out = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[int(task)] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except OSError:
            pass
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    s = Session(build, extra_config="[Video]\nDir={tmp}/videos\n")
    try:
        pid = s.client.pid
        s.press("Connect")
        wait("pictures", lambda: s.find("Refresh Image", "push button"), 20)
        time.sleep(8)  # both channels' pictures in, the page settled
        rss_idle = status(pid, "VmRSS")
        c0 = cpu_seconds(pid)
        idle0 = thread_cpu(pid)
        time.sleep(seconds)
        idle_cpu = cpu_seconds(pid) - c0
        idle1 = thread_cpu(pid)
        t0 = time.time()
        s.press("Video")
        wait("recording", lambda: s.find("Stop Video", "push button"))
        pressed = time.time() - t0
        c1 = cpu_seconds(pid)
        threads0 = thread_cpu(pid)
        time.sleep(seconds)
        rec_cpu = cpu_seconds(pid) - c1
        threads1 = thread_cpu(pid)
        rss_rec = status(pid, "VmRSS")
        hwm = status(pid, "VmHWM")
        s.press("Stop Video")
        wait("stopped", lambda: s.find("Video", "push button"))
        videos = wait("video file", lambda: glob.glob(os.path.join(s.tmp, "videos", "Video-*.avi")), 10)
        frames = int(subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                     "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", videos[0]],
                                    capture_output=True, text=True, check=True).stdout.strip())
        load = os.getloadavg()
        per_frame = (rec_cpu - idle_cpu) / max(1, frames) * 1000
        print("load %.1f %.1f %.1f on %d cores" % (load[0], load[1], load[2], os.cpu_count()))
        print("resident: %.1f MB before the press, %.1f MB recording (+%.1f), high-water mark %.1f MB"
              % (rss_idle, rss_rec, rss_rec - rss_idle, hwm))
        print("Video press to Stop Video caption seen: %.0f ms (through the accessibility bus)" % (pressed * 1000))
        print("%d frames in about %.1f s of recording (%.1f per second)" % (frames, seconds, frames / seconds))
        print("client CPU: %.2f s recording, %.2f s not recording over %.0f s; %.2f ms per frame (goal <= 1 ms)"
              % (rec_cpu, idle_cpu, seconds, per_frame))
        busy = sorted(((threads1[t] - threads0.get(t, 0), t) for t in threads1), reverse=True)[:3]
        print("busiest threads while recording (CPU s, thread; %d is the UI thread): %s"
              % (pid, ", ".join("%.2f %d" % b for b in busy)))
        # Each thread's share of a frame, less what it spent in as long a stretch not recording.
        share = ["%d %.2f ms" % (t, (threads1[t] - threads0.get(t, 0) - (idle1.get(t, 0) - idle0.get(t, 0)))
                                 / max(1, frames) * 1000) for _, t in busy]
        print("per frame by thread, recording less not recording: %s" % ", ".join(share))
        # The floor under the UI thread's share: a bare Qt widget repainting as often on this display.
        floor = os.path.join(build, "bench", "camera", "repaint_floor")
        if os.path.exists(floor):
            out = subprocess.run([floor, "250"], env=dict(s.env, QT_ACCESSIBILITY="0"), capture_output=True, text=True)
            print(out.stdout.strip() or "repaint_floor failed: %s" % out.stderr.strip())
    finally:
        s.close()


if __name__ == "__main__":
    main()
